#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a deterministic test collection for scripts/compare_runs.sh.

    make_collection.py [--rar-real DIR] OUTDIR

OUTDIR must not exist yet (or be empty). It receives:

    OUTDIR/start/                the collection: the directory a run starts in
    OUTDIR/variants/NoltInfo.cfg the configuration variant (goes beside the program)
    OUTDIR/variants/NoltSV.db    the database seed variant (goes beside the program)
    OUTDIR/variants/SVHave.txt   the have-list seed variant (goes into start/)

Every byte is a function of this script, the fuzz corpus of the repository
(fuzz/corpus/rar, fuzz/corpus/zip) and the real RAR archives of --rar-real
(default /work/shared/fixtures/rar-real; skipped with a note when missing).
Standard library only.
"""

import argparse
import gzip
import io
import os
import shutil
import struct
import sys
import zipfile
import zlib

# --- The built-in table (CRC, display name), as the program has it ----------

KNOWN = {
    "alien": (0x8DBB2C53, "Alien (199x) (Supervision)"),
    "blockcross": (0x7E05D84F, "Block Buster & Cross High (199x) (Supervision)"),
    "blockbuster": (0x0A3DB285, "Block Buster (199x) (-)"),
    "brain": (0x5E6706B9, "Brain Power (199x) (Supervision)"),
    "carrier": (0x8847C439, "Carrier (199x) (Travellmate)"),
    "cave": (0xE0266CE7, "Cave Wonder (1992) (Bon Treasure)"),
    "challenger": (0xC92382CE, "Challenger Tank (199x) (-)"),
    "chimera": (0x4A458AA8, "Chimera (199x) (Supervision)"),
    "crystball": (0x10DCC110, "Crystball (199x) (Travellmate)"),
    "delta": (0x32CCDF89, "Delta Hero (1992) (Bon Treasure)"),
    "eagle": (0x01CB8364, "Eagle Plan (1992) (GTC Inc)"),
    "earth": (0xA6CBB074, "Earth Defender (1992) (Bon Treasure)"),
    "fatal": (0x917CAB48, "Fatal Craft (1992) (Bon Treasure)"),
    "galaxy": (0x581703BE, "Galaxy Fighter (1992) (Thin Chen Enterprise)"),
    "grandprix": (0xCEF3F295, "Grand Prix (1992) (Bon Treasure)"),
    "happy": (0x112F5EED, "Happy Pairs (1992) (Sachen)"),
    "hash": (0x6BD7C885, "Hash Block (1991) (GTC Inc)"),
    "herokid": (0x25DDD6E1, "Hero Kid (1992) (-)"),
    "jacky": (0x7D8A607F, "Jacky Lucky (199x) (-)"),
    "jaguar": (0xAA4372D4, "Jaguar Bomber (1992) (Bon Treasure)"),
    "juggler": (0x32E68D6F, "Juggler (1992) (Bon Treasure)"),
    "linear": (0x6F8ABAF9, "Linear Racing (199x) (-)"),
    "magincross": (0xE406A91C, "Magincross (1992) (Thin Chen Enterprise)"),
    "olympic": (0x85DC8111, "Olympic Trials (199x) (-)"),
    "p52": (0x748F9DAE, "P-52 Sea Battle (199x) (-)"),
    "penguin": (0x17A4CA40, "Penguin Hideout (1992) (Thin Chen Enterprise)"),
    "police": (0x531F0B51, "Police Bust (199x) (Bon Treasure)"),
    "soccer": (0x45204DC4, "Soccer Champion (199x) (-)"),
    "superblock": (0xD46AB5E0, "Super Block (1992) (Bon Treasure)"),
    "superkong": (0x59C7FF64, "Super Kong (1992) (Thin Chen Enterprise)"),
    "tasac": (0x3D5F3964, "Tasac 2010 (1992) (Thin Chen Enterprise)"),
    "tennis": (0xBD004CB7, "Tennis Pro '92 (1992) (B.I.T.S)"),
}

# The KEY= of the configuration variant; one image is forged to a CRC that
# only the keyed lookup finds.
CFG_KEY = 0x1234ABCD

# --- Bytes --------------------------------------------------------------------


def pattern_bytes(length, seed=1):
    """Deterministic filler (the xorshift of tests/support/test_support.cpp)."""
    out = bytearray(length)
    x = (seed * 2654435761 + 12345) & 0xFFFFFFFF
    for i in range(length):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out[i] = x >> 24
    return out


_TABLE = []
for _i in range(256):
    _c = _i
    for _ in range(8):
        _c = (0xEDB88320 ^ (_c >> 1)) if (_c & 1) else (_c >> 1)
    _TABLE.append(_c)
_BY_TOP = [0] * 256
for _i in range(256):
    _BY_TOP[_TABLE[_i] >> 24] = _i


def force_crc(data, target):
    """Replaces the last 4 bytes of data so that its CRC-32 becomes target
    (forceCrc of tests/support/test_support.cpp)."""
    n = len(data) - 4
    reg = (~zlib.crc32(bytes(data[:n]))) & 0xFFFFFFFF
    want = (~target) & 0xFFFFFFFF
    idx = [0, 0, 0, 0]
    for k in range(3, -1, -1):
        idx[k] = _BY_TOP[want >> 24]
        want = ((want ^ _TABLE[idx[k]]) << 8) & 0xFFFFFFFF
    r = reg
    for k in range(4):
        data[n + k] = (r ^ idx[k]) & 0xFF
        r = _TABLE[idx[k]] ^ (r >> 8)
    assert zlib.crc32(bytes(data)) == target
    return data


def image(crc, length=32768, seed=1):
    return bytes(force_crc(pattern_bytes(length, seed), crc))


def known(key, length=32768, seed=1):
    return image(KNOWN[key][0], length, seed)


def unknown(length, seed):
    data = bytes(pattern_bytes(length, seed))
    assert zlib.crc32(data) not in {v[0] for v in KNOWN.values()}
    return data


# --- Containers ----------------------------------------------------------------

ZIP_TIME = (2024, 6, 15, 12, 0, 0)


def zip_bytes(members, comment=b""):
    """members: (name, data, compress_type) tuples."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data, method in members:
            info = zipfile.ZipInfo(name, date_time=ZIP_TIME)
            info.compress_type = method
            info.create_system = 3
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
        z.comment = comment
    return bytearray(buf.getvalue())


def zip_layout(data):
    """Offsets of the end record and the central directory of a zip."""
    eocd = bytes(data).rfind(b"PK\x05\x06")
    cd_size, cd_offset = struct.unpack_from("<II", data, eocd + 12)
    return eocd, cd_offset, cd_size


def gzip_bytes(data):
    return bytearray(gzip.compress(data, compresslevel=9, mtime=0))


DOS_TIME = (45 << 25) | (6 << 21) | (15 << 16) | (12 << 11)  # 2025-06-15 12:00


def rar_header(body):
    """A RAR 2.0 block: header CRC (low 16 bits of the CRC-32 of the rest), then body."""
    return struct.pack("<H", zlib.crc32(body) & 0xFFFF) + body


def rar_bytes(members, solid=False, marker=b"Rar!\x1a\x07\x00", end_block_at=None):
    """A RAR 2.0 archive of stored members.

    members: dicts with name, data and optionally crc, unpacked (size recorded),
    packed (bytes actually stored), version, method, flags.
    end_block_at: index before which an end-of-archive block (0x7B) is put;
    len(members) puts it at the end.
    """
    out = bytearray(marker)
    out += rar_header(struct.pack("<BHHHI", 0x73, 0x0008 if solid else 0x0000, 13, 0, 0))
    for i, m in enumerate(members):
        if end_block_at == i:
            out += rar_header(struct.pack("<BHH", 0x7B, 0x4000, 7))
        name = m["name"].encode("latin-1")
        data = m["data"]
        packed = m.get("packed", data)
        flags = 0x8000 | m.get("flags", 0)
        if solid and i > 0:
            flags |= 0x0010
        body = struct.pack(
            "<BHHIIBIIBBHI",
            0x74,
            flags,
            32 + len(name),
            len(packed),
            m.get("unpacked", len(data)),
            m.get("host", 0),
            m.get("crc", zlib.crc32(data)),
            DOS_TIME,
            m.get("version", 20),
            m.get("method", 0x30),
            len(name),
            0x20,
        )
        out += rar_header(body + name) + packed
    if end_block_at == len(members):
        out += rar_header(struct.pack("<BHH", 0x7B, 0x4000, 7))
    return out


# --- The collection -------------------------------------------------------------


class Writer:
    def __init__(self, root):
        self.root = root

    def put(self, rel, data):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(bytes(data))

    def text(self, rel, text):
        self.put(rel, text.encode("latin-1"))

    def link(self, rel, target):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(target, path)

    def mkdir(self, rel):
        os.makedirs(os.path.join(self.root, rel), exist_ok=True)


def plain_images(w):
    # Known images, names in mixed case, .bin/.sv/.BIN/.Sv.
    w.put("Alien.bin", known("alien"))
    w.put("alien copy.BIN", known("alien"))  # the same bytes again
    w.put("ALIEN3.sv", known("alien", seed=2))  # same CRC, other bytes
    w.put("CHIMERA.SV", known("chimera"))
    w.put("cave wonder.BIN", known("cave", 65536))
    w.put("HeroKid.Sv", known("herokid", 66560))
    w.put("tennis.bin", known("tennis", 40000))
    w.put("P52.sv", known("p52"))
    w.put("blockX.bin", known("blockcross", 33792))
    w.put("Grand Prix (1992) (Bon Treasure).bin", known("grandprix"))  # already canonical
    w.put("Hash Block (1991) (GTC Inc).SV", known("chimera", seed=3))  # canonical name of another entry
    w.put(".sv", known("happy"))  # a name that is only an extension (hidden file)
    w.put(".hidden.bin", known("police"))
    w.put("sv", known("earth"))  # too short for ".sv"
    w.put("noext", known("earth"))
    w.put("keyed.bin", image(KNOWN["soccer"][0] ^ CFG_KEY))  # only the keyed lookup knows it
    # Unknown images.
    w.put("unknown.bin", unknown(40000, 9))
    w.put("Mystery.SV", unknown(32768, 10))
    w.put("unknown65536.sv", unknown(65536, 11))
    # Wrong and border sizes.
    w.put("empty.bin", b"")
    w.put("tiny.bin", b"too short\n")
    w.put("short32767.bin", unknown(32767, 12))
    w.put("exact32768.bin", unknown(32768, 13))
    w.put("exact66560.sv", known("galaxy", 66560))
    w.put("exact65536.BIN", known("crystball", 65536))
    w.put("over66561.bin", known("jacky", 66561))
    w.put("huge.sv", unknown(100000, 14))
    w.text("readme.txt", "A text file; an image only when .txt is an extension.\n")
    w.put("notes.TXT", unknown(32768, 15))


def split_images(w):
    # game.1 + game.2 + game.3: 32768 + (1536: 512 header + 1024) + 1024 = 34816 bytes.
    whole = known("juggler", 34816)
    w.put("game.1", whole[:32768])
    w.put("game.2", pattern_bytes(512, 21) + whole[32768:33792])
    w.put("game.3", whole[33792:])
    # A second kind split: SF...a.078 + SF...b.078 (32768 + 2048).
    whole = known("superkong", 34816)
    w.put("SFkonga.078", whole[:32768])
    w.put("SFkongb.078", whole[32768:])
    # "a.078" without SF: never joined; with a part beside it.
    w.put("xa.078", known("magincross"))
    w.put("xb.078", unknown(2048, 22))
    # game.1 alone.
    w.put("lone.1", known("linear"))
    # A part of at most 512 bytes adds nothing but is announced.
    w.put("part.1", known("olympic"))
    w.put("part.2", b"p" * 400)


def existing_output(w):
    # A canonical name already taken in SVRen, and in SVDupes.
    w.text("SVRen/Chimera (199x) (Supervision).sv", "taken\n")
    w.text("SVDupes/Alien (199x) (Supervision).bin", "taken too\n")
    w.put("SVRen/Eagle Plan (1992) (GTC Inc).bin", known("eagle"))


def subdirectories(w):
    w.put("sub/chim.bin", known("chimera", seed=4))
    w.put("sub/Unknown sub.sv", unknown(36000, 30))
    w.put("sub/deeper/kong.SV", known("superkong"))
    w.put("sub/deeper/deepest/deep unknown.bin", unknown(32768, 31))
    w.put("sub/deeper/deepest/delta.bin", known("delta"))
    w.put("sub/deeper/deepest/z.gz", gzip_bytes(known("penguin")))
    w.put("sub/deeper/inner.zip", zip_bytes([("earth.bin", known("earth"), zipfile.ZIP_DEFLATED)]))
    w.put("sub/deeper/inner.rar", rar_bytes([{"name": "happy.sv", "data": known("happy")}]))
    w.put("sub/game.1", known("tennis", seed=5))  # no part beside it
    w.put(".x/hidden.bin", known("cave"))
    w.put(".x/deeper/x.sv", known("cave"))
    w.text("marked/_noscan.Nolt", "")
    w.put("marked/m.bin", known("brain"))
    w.put("marked/below/m2.bin", known("brain"))
    w.text("marked2/_noscan.NoltSV", "")
    w.put("marked2/m.bin", known("carrier"))
    w.text("_noscan.Nolt", "")  # in the top directory: no effect
    w.put("Empty Dir/.keep.bin", b"")
    w.mkdir("empty")
    # Links: to a file, to a directory, dangling.
    w.link("alien-link.bin", "Alien.bin")
    w.link("sublink", "sub")
    w.link("dangling.bin", "nowhere.bin")
    w.link("sub/up-link.sv", "../P52.sv")


def zip_archives(w):
    D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    w.put("stored1.zip", zip_bytes([("brain.bin", known("brain"), S)]))
    w.put("Deflated1.ZIP", zip_bytes([("carrier.sv", known("carrier"), D), ("readme.txt", b"hello\n", D)]))
    w.put("dirmember.zip", zip_bytes([("roms/", b"", S), ("roms/Hash.BIN", known("hash"), D)]))
    w.put("several.zip", zip_bytes([("delta.bin", known("delta"), D), ("eagle.sv", known("eagle"), S)]))
    w.put("emu.zip", zip_bytes([("emu.exe", b"MZ" + bytes(200), D), ("fatal.bin", known("fatal"), D)]))
    w.put("emuonly.zip", zip_bytes([("EMU.EXE", b"MZ" + bytes(100), S), ("readme.txt", b"read me\n", S)]))
    w.put("noimage.zip", zip_bytes([("readme.txt", b"no image here\n", D)]))
    w.put("unknownimg.zip", zip_bytes([("what.bin", unknown(40000, 40), D)]))
    w.put("wrongsize.zip", zip_bytes([("small.bin", b"x" * 1000, D)]))
    w.put("dupinzip.zip", zip_bytes([("a.bin", known("alien", seed=6), D)]))
    w.put("commented.zip", zip_bytes([("kid.bin", known("herokid"), D)], comment=b"a comment " * 150))
    w.put("bzip2.zip", zip_bytes([("b.bin", unknown(33000, 41), zipfile.ZIP_BZIP2)]))
    # Damaged: the central directory truncated (the end record kept).
    good = zip_bytes([("one.bin", known("jaguar"), D), ("two.txt", b"two\n", D), ("three.sv", known("linear"), D)])
    eocd, cd_offset, cd_size = zip_layout(good)
    w.put("damaged.zip", good[: cd_offset + cd_size // 2] + good[eocd:])
    # A name length in the central directory that runs past its end.
    bad = zip_bytes([("olympic.bin", known("olympic"), D)])
    _, cd_offset, _ = zip_layout(bad)
    struct.pack_into("<H", bad, cd_offset + 28, 0x4000)
    w.put("badnamelen.zip", bad)
    # Deflated members with a damaged body: the data are incompressible, so
    # zlib wrote stored blocks; spoiling a block's length check breaks inflate.
    # With a known CRC (list: unnoticed) and with an unknown one.
    for zname, member, data in (("garbled.zip", "p.bin", known("p52", seed=7)), ("garbled2.zip", "q.bin", unknown(34000, 42))):
        garbled = zip_bytes([(member, data, D)])
        start = 30 + len(member)
        garbled[start + 3] ^= 0xFF
        w.put(zname, garbled)
    # Stored member whose sizes disagree.
    mism = zip_bytes([("m.bin", unknown(32768, 43), S)])
    _, cd_offset, _ = zip_layout(mism)
    struct.pack_into("<I", mism, cd_offset + 20, 32000)
    w.put("sizemismatch.zip", mism)
    # Deflated member needing a newer version.
    newer = zip_bytes([("n.bin", unknown(33000, 44), D)])
    _, cd_offset, _ = zip_layout(newer)
    newer[cd_offset + 6] = 45
    w.put("newer.zip", newer)
    # An end record with no entries, an empty file, a non-zip file.
    w.put("noentries.zip", b"PK\x05\x06" + bytes(18))
    w.put("empty.zip", b"")
    w.text("notazip.zip", "This is not a zip archive at all.\n" * 40)
    w.put("image.zip", known("grandprix", seed=8))  # an image named .zip: no end record


def gzip_files(w):
    w.put("hash.gz", gzip_bytes(known("hash", seed=2)))
    w.put("GALAXY.GZ", gzip_bytes(known("galaxy")))
    w.put("unknown.gz", gzip_bytes(unknown(40000, 50)))
    zero = gzip_bytes(known("fatal", seed=2))
    zero[-8:-4] = b"\0\0\0\0"
    w.put("zerocrc.gz", zero)
    full = gzip_bytes(known("jaguar", seed=2))
    w.put("trunc.gz", full[: len(full) // 2])
    cut = full[: len(full) // 2] + struct.pack("<II", KNOWN["jaguar"][0], 32768)
    w.put("trunc-trailer.gz", cut)
    w.put("big.gz", gzip_bytes(unknown(70000, 51)))
    w.put("size66048.gz", gzip_bytes(known("tasac", 66048)))
    w.put("small.gz", gzip_bytes(b"small\n"))
    w.text("notgzip.gz", "plain text named .gz\n")
    half = bytearray(unknown(32768, 52))
    half[0] = 0x1F
    w.put("halfmagic.GZ", half)
    w.put("empty.gz", b"")


def rar_archives(w, repo, rar_real):
    img = known
    w.put("single.rar", rar_bytes([{"name": "jacky.bin", "data": img("jacky")}]))
    w.put("Upper.RAR", rar_bytes([{"name": "ROMS\\CHALL.SV", "data": img("challenger")}]))
    w.put("solid.rar", rar_bytes([{"name": "readme.txt", "data": b"solid readme\n"},
                                  {"name": "jaguar.bin", "data": img("jaguar")}], solid=True))
    w.put("solid2.rar", rar_bytes([{"name": "a.bin", "data": img("eagle", seed=2)},
                                   {"name": "b.bin", "data": unknown(33000, 60)}], solid=True))
    w.put("several.rar", rar_bytes([{"name": "linear.bin", "data": img("linear")},
                                    {"name": "magin.sv", "data": img("magincross")}]))
    w.put("emu.rar", rar_bytes([{"name": "emu.exe", "data": b"MZ" + bytes(300)},
                                {"name": "olympic.bin", "data": img("olympic")}]))
    w.put("emuonly.rar", rar_bytes([{"name": "emu.exe", "data": b"MZ" + bytes(300)}]))
    w.put("noimage.rar", rar_bytes([{"name": "readme.txt", "data": b"nothing\n"}]))
    # Same-named members of different sizes (the name comparison ignores case).
    w.put("samename.rar", rar_bytes([{"name": "rom.bin", "data": img("penguin")},
                                     {"name": "ROM.BIN", "data": unknown(40000, 61)}]))
    w.put("samename2.rar", rar_bytes([{"name": "dir\\x.bin", "data": unknown(36000, 62)},
                                      {"name": "DIR/X.BIN", "data": unknown(33000, 63)}]))
    w.put("unknown.rar", rar_bytes([{"name": "u.bin", "data": unknown(34000, 64)}]))
    w.put("badsize.rar", rar_bytes([{"name": "tiny.bin", "data": b"tiny"}]))
    # A first image-named member with CRC 0, then the image.
    w.put("zerocrc.rar", rar_bytes([{"name": "zero.bin", "data": b"z" * 100, "crc": 0},
                                    {"name": "kong.bin", "data": img("superkong", seed=2)}]))
    w.put("zerosize.rar", rar_bytes([{"name": "zero.sv", "data": b"", "unpacked": 0},
                                     {"name": "police.sv", "data": unknown(33000, 65)}]))
    # Unpack version 29 (extraction fails) with an unknown CRC.
    w.put("version29.rar", rar_bytes([{"name": "v.bin", "data": unknown(35000, 66), "version": 29}]))
    # A stored member whose data run short (packed < unpacked).
    data = unknown(36000, 67)
    w.put("shortdata.rar", rar_bytes([{"name": "s.bin", "data": data, "packed": data[:30000]}]))
    # Encrypted flag on a known image (not acted on).
    w.put("encrypted.rar", rar_bytes([{"name": "enc.bin", "data": img("crystball", seed=2), "flags": 0x0004}]))
    w.put("unique.rar", rar_bytes([{"name": "uniq.bin", "data": img("blockbuster")}], marker=b"UniquE!"))
    # An end block before a second file header.
    w.put("endblock.rar", rar_bytes([{"name": "first.bin", "data": img("soccer")},
                                     {"name": "after.bin", "data": img("tasac")}], end_block_at=1))
    # Truncated in the middle of the data.
    whole = rar_bytes([{"name": "cut.bin", "data": unknown(33000, 68)}])
    w.put("truncated.rar", whole[: len(whole) - 5000])
    w.text("notarar.rar", "Rar? No, just text.\n")
    w.put("imagenamed.rar", unknown(32768, 69))  # no marker: read as no archive
    w.put("markeronly.rar", b"Rar!\x1a\x07\x00")
    # Copies of real archives and the fuzz corpus.
    if rar_real and os.path.isdir(rar_real):
        # In the top directory, so that runs without subdirectories see them too.
        for name in sorted(os.listdir(rar_real)):
            if name.endswith(".rar"):
                shutil.copyfile(os.path.join(rar_real, name), os.path.join(w.root, "real-" + name))
    else:
        print("make_collection: no real RAR archives (%s missing)" % rar_real, file=sys.stderr)
    for kind in ("rar", "zip"):
        corpus = os.path.join(repo, "fuzz", "corpus", kind)
        if not os.path.isdir(corpus):
            print("make_collection: no fuzz corpus in %s" % corpus, file=sys.stderr)
            continue
        for name in sorted(os.listdir(corpus)):
            base = os.path.splitext(name)[0]
            shutil.copyfile(os.path.join(corpus, name), os.path.join(w.root, "fuzz-%s-%s.%s" % (kind, base, kind)))


def variants(outdir):
    w = Writer(os.path.join(outdir, "variants"))
    long_line = "Long*" + "x" * 260 + ":Long\n"
    w.text(
        "NoltInfo.cfg",
        "# NoltSV configuration for the before/after comparison\n"
        "EXT=.zzz\n"
        "[OTHER]\n"
        "KEY=ffffffff\n"
        "[SVISION]\n"
        "EXT=.bin.sv.txt.1.078\n"
        "KEY=%08x\n"
        "(Bon Treasure):Bon\\Games;sv\n"
        "*AC:A-C\n"
        "(Thin Chen Enterprise):Thin/Chen/Deep;bin\n"
        "(-):Unknown;;N\n"
        "Super*(1992):Super;smc\n"
        "(Sachen):Sachen;toolong\n"
        "*aC:A-C\n"
        "[b]:Brackets\n"
        "a line that means nothing\n"
        "%s"
        "[NEXT]\n"
        "(GTC Inc):Ignored\n"
        "[SVISION]\n"
        "(Travellmate):Travel\\\n"
        "(Supervision):Sup;;n\n" % (CFG_KEY, long_line),
    )
    recs = [KNOWN[k][0] for k in ("tasac", "alien", "olympic")] + [0x12345678]
    w.put("NoltSV.db", b"NOLT\0\0\0\x20" + b"".join(struct.pack(">I", c) for c in recs) + b"\x01\x02")
    w.text(
        "SVHave.txt",
        " You have 4 of 32 known Watara Supervision (0.999.2 BETA) ROMS\n\n"
        "Alien (199x) (Supervision)\n"
        "Cave Wonder (1992) (Bon Treasure)\n"
        "not a name\n"
        "Brain Power (199x) (Supervision)\n"
        "Olympic Trials (199x) (-)\n"
        "Tennis Pro '92 (1992) (B.I.T.S)",
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    parser.add_argument("--rar-real", default="/work/shared/fixtures/rar-real",
                        help="directory of real RAR archives to copy (skipped when missing)")
    args = parser.parse_args()
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if os.path.exists(args.outdir) and os.listdir(args.outdir):
        sys.exit("make_collection: %s exists and is not empty" % args.outdir)
    os.umask(0o022)
    w = Writer(os.path.join(args.outdir, "start"))
    os.makedirs(w.root, exist_ok=True)
    plain_images(w)
    split_images(w)
    existing_output(w)
    subdirectories(w)
    zip_archives(w)
    gzip_files(w)
    rar_archives(w, repo, args.rar_real)
    variants(args.outdir)


if __name__ == "__main__":
    main()
