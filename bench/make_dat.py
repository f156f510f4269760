#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a generated DAT of COUNT roms in both forms, as dumping groups
publish them (every rom with size, CRC, MD5 and SHA-1), for bench/dat_load.sh:

    make_dat.py DIRECTORY COUNT

DIRECTORY/big.dat (Logiqx XML) and DIRECTORY/big.clrmamepro.dat.
"""
import os
import random
import sys

directory, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
with open(os.path.join(directory, "big.dat"), "w") as xml, \
     open(os.path.join(directory, "big.clrmamepro.dat"), "w") as cmp:
    xml.write('<?xml version="1.0" encoding="UTF-8"?>\n<datafile>\n\t<header>\n\t\t<name>Generated</name>\n'
              '\t\t<description>Generated</description>\n\t\t<version>1</version>\n\t</header>\n')
    cmp.write('clrmamepro (\n\tname "Generated"\n\tdescription "Generated"\n\tversion 1\n)\n\n')
    for i in range(count):
        name = "Game %06d - The Quest for the Lost Cartridge (World) (Rev %d)" % (i, i % 3)
        crc, md5, sha1 = rng.getrandbits(32), rng.getrandbits(128), rng.getrandbits(160)
        xml.write('\t<game name="%s">\n\t\t<description>%s</description>\n\t\t<rom name="%s.bin" size="32768" '
                  'crc="%08x" md5="%032x" sha1="%040x"/>\n\t</game>\n' % (name, name, name, crc, md5, sha1))
        cmp.write('game (\n\tname "%s"\n\tdescription "%s"\n\trom ( name "%s.bin" size 32768 crc %08x md5 %032x '
                  'sha1 %040x )\n)\n\n' % (name, name, name, crc, md5, sha1))
    xml.write("</datafile>\n")
