#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes N ZIP archives, each holding one 32-64 KiB image whose CRC-32 is a
known one, into a directory, for timing identification through the whole
program: list runs take the stored CRC, scan runs inflate every member.

    make_zip_collection.py DIR N [--method stored|deflated|mixed] [--seed S]
"""
import argparse
import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_collection import KNOWN, force_crc  # noqa: E402


def image(rng, size):
    # Runs of filler between varied bytes, like cartridge images: deflate
    # has something to do, and every image differs.
    out = bytearray(rng.getrandbits(8) for _ in range(size))
    for start in range(0, size, 1024):
        if rng.random() < 0.4:
            out[start:start + 512] = b"\xff" * len(out[start:start + 512])
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("directory")
    p.add_argument("count", type=int)
    p.add_argument("--method", choices=("stored", "deflated", "mixed"), default="mixed")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()

    rng = random.Random(a.seed)
    os.makedirs(a.directory, exist_ok=True)
    for i in range(a.count):
        size = rng.choice((32768, 40960, 49152, 65536))
        method = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED}.get(
            a.method, zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)
        path = os.path.join(a.directory, "game%05d.zip" % i)
        with zipfile.ZipFile(path, "w", method) as z:
            data = image(rng, size)
            force_crc(data, KNOWN[i % len(KNOWN)])
            z.writestr("game%05d.bin" % i, bytes(data))


if __name__ == "__main__":
    main()
