#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a generated DAT of COUNT roms in both forms, in the shape the
dumping groups publish them: the Logiqx XML declaration and DOCTYPE, LF line
ends, tabs, every rom with size, CRC, MD5 and SHA-1. For bench/dat_load.sh:

    make_dat.py DIRECTORY COUNT [--name-length N] [--prefix P]

DIRECTORY/P.dat (Logiqx XML) and DIRECTORY/P.clrmamepro.dat (P: big). Game
names are N characters long (default 63).
"""
import argparse
import os
import random

p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
p.add_argument("directory")
p.add_argument("count", type=int)
p.add_argument("--name-length", type=int, default=63)
p.add_argument("--prefix", default="big")
a = p.parse_args()

rng = random.Random(7)
filler = " - The Quest for the Lost Cartridge of the Ancient Kingdom in the Far North (World) (Rev 1) (Proto)" * 4
with open(os.path.join(a.directory, a.prefix + ".dat"), "w", newline="\n") as xml, \
     open(os.path.join(a.directory, a.prefix + ".clrmamepro.dat"), "w", newline="\n") as cmp:
    xml.write('<?xml version="1.0"?>\n'
              '<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" '
              '"http://www.logiqx.com/Dats/datafile.dtd">\n'
              '<datafile>\n\t<header>\n\t\t<name>Generated</name>\n\t\t<description>Generated</description>\n'
              '\t\t<version>1</version>\n\t\t<homepage>http://example.org/</homepage>\n\t</header>\n')
    cmp.write('clrmamepro (\n\tname "Generated"\n\tdescription "Generated"\n\tversion "1"\n'
              '\thomepage "http://example.org/"\n)\n\n')
    for i in range(a.count):
        name = ("Game %06d" % i + filler)[:a.name_length]
        crc, md5, sha1 = rng.getrandbits(32), rng.getrandbits(128), rng.getrandbits(160)
        xml.write('\t<game name="%s">\n\t\t<description>%s</description>\n\t\t<rom name="%s.bin" size="32768" '
                  'crc="%08X" md5="%032X" sha1="%040X"/>\n\t</game>\n' % (name, name, name, crc, md5, sha1))
        cmp.write('game (\n\tname "%s"\n\tdescription "%s"\n\trom ( name "%s.bin" size 32768 crc %08X md5 %032X '
                  'sha1 %040X )\n)\n' % (name, name, name, crc, md5, sha1))
    xml.write("</datafile>\n")
