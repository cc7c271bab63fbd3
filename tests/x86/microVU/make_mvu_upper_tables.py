#!/usr/bin/env python3
"""Rows of MicroVuUpperTest's chop table: single-precision ADD, MUL, MADD and MSUB rounded
toward zero with denormals flushed (MXCSR 0xFFC0), MADD and MSUB rounding the product first,
computed with exact fractions. Prints C++ rows {op, a, b, acc, result}."""
from fractions import Fraction
import struct

def value(bits):
    sign = -1 if bits >> 31 else 1
    exp = (bits >> 23) & 0xFF
    man = bits & 0x7FFFFF
    if exp == 0:
        return Fraction(0)  # denormals are zero
    return sign * (1 + Fraction(man, 1 << 23)) * Fraction(2) ** (exp - 127)

def chop(x):
    """Rounds toward zero to single; results below the normal range flush to zero."""
    if x == 0:
        return 0
    sign = 0x80000000 if x < 0 else 0
    x = abs(x)
    exp = 0
    while x >= 2:
        x /= 2
        exp += 1
    while x < 1:
        x *= 2
        exp -= 1
    if exp + 127 <= 0:
        return sign
    man = int((x - 1) * (1 << 23))
    return sign | (exp + 127) << 23 | man

def f(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]

rows = [
    ('Add', f(1.0), 0x33C00000, 0),          # 1 + three quarters of an ulp
    ('Add', 0x3F800001, 0xB3800001, 0),      # a borrow that truncates
    ('Add', 0x00000001, 0x00000000, 0),      # a denormal input reads as zero
    ('Mul', 0x3FC00001, 0x3FC00001, 0),      # 2.25 + 1.5 ulp + a little
    ('Mul', f(3.0), 0x3EAAAAAB, 0),          # 3 * (1/3 rounded up)
    ('Mul', f(1e-20), f(1e-20), 0),          # a denormal result flushes
    ('Madd', 0x3FC00001, 0x3FC00001, f(1.0)),
    ('Madd', f(3.0), 0x3EAAAAAB, 0xBF800000),
    ('Msub', 0x3FC00001, 0x3FC00001, f(4.0)),
    ('Msub', f(3.0), 0x3EAAAAAB, f(1.0)),
    ('Add', 0x00800000, 0x80000001, 0),      # a denormal operand reads as zero, keeping 2^-126
    ('Mul', 0x00400000, f(4.0), 0),          # 2^-127 read as zero: not 2^-125
    ('Madd', 0x00800000, f(1.0), 0x007FFFFF),  # a denormal ACC reads as zero: not 0x00FFFFFF
    ('Madd', 0x00800000, f(0.5), 0),         # a denormal product flushes before the add
    ('Msub', 0x00000003, f(1e30), f(1.0)),   # the denormal factor makes the product zero
    ('Msub', f(1.0), 0x00C00000, 0x01000000),  # a denormal difference flushes
]
for op, a, b, acc in rows:
    product = chop(value(a) * value(b))
    if op == 'Add':
        r = chop(value(a) + value(b))
    elif op == 'Mul':
        r = product
    elif op == 'Madd':
        r = chop(value(acc) + value(product))
    else:
        r = chop(value(acc) - value(product))
    print('\t\t{"%s", 0x%08X, 0x%08X, 0x%08X, 0x%08X},' % (op, a, b, acc, r))
