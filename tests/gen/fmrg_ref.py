#!/usr/bin/env python3
"""Reference stream of the order-102 multiple recursive generator, computed
with integer arithmetic (independent of the C++ double arithmetic), for the
default simulation seed 123456789. Prints the C++ table used by
src/data/fmrg_test.cpp: selected state words after seeding, selected uniforms
(as hex floats, compared bit for bit) and the first normal deviates."""
import math

M = 2**31 - 1
OFFSET = 2.328306437622898e-10


def seed(s):
    ring = [s]
    for _ in range(101):
        ring.append((16807 * ring[-1]) % M)
    return ring


def stream(ring, count):
    ring = list(ring)
    out = []
    p = 0
    for _ in range(count):
        ring[p] = (46329 * ring[p] + ring[p - 1]) % M  # ring[-1] is slot 102
        out.append(ring[p] / 2147483647.0 + OFFSET)
        p = (p + 1) % 102
    return out, ring


ring = seed(123456789)
print("// state words S(i) after seeding with 123456789")
for i in (1, 2, 3, 51, 101, 102):
    print(f"    {{{i}, {ring[i - 1]}.0}},")
u, _ = stream(ring, 1000)
print("// uniform number k after seeding")
for k in (1, 2, 3, 4, 5, 101, 102, 103, 104, 204, 205, 1000):
    print(f"    {{{k}, {u[k - 1].hex()}}},  // {u[k - 1]!r}")
print("// RANDN(3) right after seeding: four uniforms")
z = [math.sqrt(-2 * math.log(u[0])) * math.cos(2 * math.pi * u[1]),
     math.sqrt(-2 * math.log(u[0])) * math.sin(2 * math.pi * u[1]),
     math.sqrt(-2 * math.log(u[2])) * math.cos(2 * math.pi * u[3])]
for v in z:
    print(f"    {v!r},")
