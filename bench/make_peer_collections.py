#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the same N images of 32 to 64 KiB three ways, for timing against
other programs: DIR/plain/gameNNNNN.bin, DIR/zip/gameNNNNN.zip (one deflated
member each) and DIR/gz/gameNNNNN.bin.gz. The bytes depend only on the seed.

    make_peer_collections.py DIR [N] [--seed S]
"""
import argparse
import gzip
import os
import random
import zipfile


def image(rng, size):
    # Like a cartridge image: runs of filler, stretches repeated from earlier
    # in the image and bytes from a skewed alphabet, so deflate finds both
    # matches and literals (about a third of the size remains).
    alphabet = rng.randbytes(32)
    skew = bytes(alphabet[s & (s >> 3) & 31] if s & 0xF0 != 0xF0 else s for s in range(256))
    out = bytearray()
    while len(out) < size:
        kind = rng.randrange(100)
        n = rng.randrange(16, 512)
        if kind < 12:
            out += b"\xff" * n
        elif kind < 45 and len(out) > 1024:
            start = rng.randrange(len(out) - n // 2)
            out += out[start:start + n]
        else:
            out += rng.randbytes(n).translate(skew)
    del out[size:]
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("directory")
    p.add_argument("count", type=int, nargs="?", default=4000)
    p.add_argument("--seed", type=int, default=11)
    a = p.parse_args()

    rng = random.Random(a.seed)
    dirs = {k: os.path.join(a.directory, k) for k in ("plain", "zip", "gz")}
    for d in dirs.values():
        os.makedirs(d, exist_ok=True)
    for i in range(a.count):
        data = image(rng, rng.randrange(32768, 65537))
        data[0:4] = i.to_bytes(4, "little")  # every image differs
        name = "game%05d" % i
        with open(os.path.join(dirs["plain"], name + ".bin"), "wb") as f:
            f.write(data)
        info = zipfile.ZipInfo(name + ".bin", date_time=(2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(os.path.join(dirs["zip"], name + ".zip"), "w") as z:
            z.writestr(info, bytes(data))
        with open(os.path.join(dirs["gz"], name + ".bin.gz"), "wb") as raw:
            with gzip.GzipFile(name + ".bin", "wb", fileobj=raw, mtime=0) as f:
                f.write(data)


if __name__ == "__main__":
    main()
