#!/usr/bin/env python3
"""Prints the "usermode.ini" group of a program folder: "CWD.%08x" of the published
SuperFastHash over the lower-cased folder's UTF-16 code units (two bytes each)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Utilities"))
from superfasthash_reference import sfh  # noqa: E402

folder = sys.argv[1].lower()
print("CWD.%08x" % sfh(folder.encode("utf-16-le")))
