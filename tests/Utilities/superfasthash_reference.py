#!/usr/bin/env python3
"""Prints the reference table of StringHashTest.cpp: the published SuperFastHash,
written here from its published description (Python integers, masked to 32 bits),
over the inputs listed below."""

M = 0xFFFFFFFF


def signed_byte(b):
    return b - 256 if b >= 128 else b


def sfh(data):
    n = len(data)
    if n < 1:
        return 0
    h = n
    rem = n & 3
    i = 0
    for _ in range(n >> 2):
        h = (h + (data[i] | data[i + 1] << 8)) & M
        tmp = (((data[i + 2] | data[i + 3] << 8) << 11) ^ h) & M
        h = ((h << 16) ^ tmp) & M
        i += 4
        h = (h + (h >> 11)) & M
    if rem == 3:
        h = (h + (data[i] | data[i + 1] << 8)) & M
        h ^= (h << 16) & M
        h ^= (signed_byte(data[i + 2]) << 18) & M
        h = (h + (h >> 11)) & M
    elif rem == 2:
        h = (h + (data[i] | data[i + 1] << 8)) & M
        h ^= (h << 11) & M
        h = (h + (h >> 17)) & M
    elif rem == 1:
        h = (h + signed_byte(data[i])) & M
        h ^= (h << 10) & M
        h = (h + (h >> 1)) & M
    h ^= (h << 3) & M
    h = (h + (h >> 5)) & M
    h ^= (h << 4) & M
    h = (h + (h >> 17)) & M
    h ^= (h << 25) & M
    h = (h + (h >> 6)) & M
    return h


INPUTS = [
    b"",
    b"a",
    b"ab",
    b"abc",
    b"abcd",
    b"abcde",
    b"abcdef",
    b"abcdefg",
    b"abcdefgh",
    b"abcdefghi",
    b"\x80",
    b"\xff",
    b"a\xfe",
    b"ab\x80",
    b"ab\xff",
    b"\xff\xff\xff",
    b"\x80\x81\x82\x83",
    b"\xf0\x9f\x98\x80\xc3",
    b"\xff\xfe\xfd\xfc\xfb\xfa\xf9",
    b"SLUS-20312",
]


def c_literal(b):
    return '"' + "".join("\\x%02x" % c for c in b) + '"'


if __name__ == "__main__":
    for data in INPUTS:
        print("\t{%s, %d, 0x%08xu}," % (c_literal(data), len(data), sfh(data)))
