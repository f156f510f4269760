#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a synthetic collection: N images of 32 to 64 KiB, part of them
known images (their last 4 bytes forced so the CRC-32 is a known one), some
gzip-compressed, some in subdirectories.

usage: make_collection.py DIR [COUNT]"""
import gzip
import os
import random
import sys
import zlib

KNOWN = [0x8dbb2c53, 0x7e05d84f, 0x0a3db285, 0x5e6706b9, 0x8847c439, 0xe0266ce7, 0xc92382ce, 0x4a458aa8]


def _table():
    t = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (0xEDB88320 ^ (c >> 1)) if c & 1 else c >> 1
        t.append(c)
    return t


TABLE = _table()
BY_TOP = {TABLE[i] >> 24: i for i in range(256)}


def force_crc(data: bytearray, target: int) -> None:
    """Replaces the last 4 bytes so that the CRC-32 of data is target."""
    n = len(data) - 4
    reg = zlib.crc32(bytes(data[:n])) ^ 0xFFFFFFFF
    want = target ^ 0xFFFFFFFF
    idx = [0] * 4
    for k in range(3, -1, -1):
        idx[k] = BY_TOP[want >> 24]
        want = ((want ^ TABLE[idx[k]]) << 8) & 0xFFFFFFFF
    for k in range(4):
        data[n + k] = (reg ^ idx[k]) & 0xFF
        reg = TABLE[idx[k]] ^ (reg >> 8)


def main() -> None:
    root = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    rng = random.Random(1)
    os.makedirs(root, exist_ok=True)
    for i in range(count):
        size = rng.randrange(32768, 65537)
        data = bytearray(rng.getrandbits(8) for _ in range(64)) * (size // 64 + 1)
        data = data[:size]
        data[0:4] = i.to_bytes(4, "little")
        if i % 10 == 0:
            force_crc(data, KNOWN[(i // 10) % len(KNOWN)])
        sub = os.path.join(root, f"d{i % 20}") if i % 3 == 0 else root
        os.makedirs(sub, exist_ok=True)
        if i % 7 == 0:
            with gzip.open(os.path.join(sub, f"img{i}.bin.gz"), "wb") as f:
                f.write(data)
        else:
            with open(os.path.join(sub, f"img{i}.bin"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
