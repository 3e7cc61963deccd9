#!/usr/bin/env python3
"""Builds archives the usual tools will not make: odd names, links, devices,
damaged checks, and a wrong ZIP password that passes the PKWARE check byte.

usage: odd_archives.py KIND OUT [ARGS...]
"""

import io
import struct
import sys
import tarfile
import zipfile
import zlib


def tar_add(tar, name, data=b"", **fields):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mtime = 1_600_000_000
    for key, value in fields.items():
        setattr(info, key, value)
    tar.addfile(info, io.BytesIO(data) if data else None)


def tar_links(out):
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as tar:
        tar_add(tar, "target.txt", b"target content\n")
        tar_add(tar, "dir", type=tarfile.DIRTYPE, mode=0o755)
        tar_add(tar, "symlink", type=tarfile.SYMTYPE, linkname="target.txt")
        tar_add(tar, "hardlink", type=tarfile.LNKTYPE, linkname="target.txt")
        tar_add(tar, "chained", type=tarfile.LNKTYPE, linkname="hardlink")
        tar_add(tar, "orphan", type=tarfile.LNKTYPE, linkname="missing.txt")
        tar_add(tar, "early", type=tarfile.LNKTYPE, linkname="later.txt")
        tar_add(tar, "later.txt", b"later\n")
        tar_add(tar, "fifo", type=tarfile.FIFOTYPE)
        tar_add(tar, "device", type=tarfile.CHRTYPE, devmajor=1, devminor=3)


HOSTILE = [("../up.txt", b"up\n"), ("/abs.txt", b"abs\n"), ("a/../../b.txt", b"b\n"),
           ("\u00fcn\u00ef c\u00f8d\u00e9.txt", b"unicode\n")]


def tar_names(out):
    with tarfile.open(out, "w", format=tarfile.PAX_FORMAT) as tar:
        for name, data in HOSTILE:
            tar_add(tar, name, data)


def zip_names(out):
    with zipfile.ZipFile(out, "w") as z:
        for name, data in HOSTILE:
            info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
            z.writestr(info, data)


def tar_sparse_map(out):
    # A pax entry whose SUN.holesdata map gives one data region and a hole to
    # the end, with the whole length stored; another entry follows.
    with tarfile.open(out, "w", format=tarfile.PAX_FORMAT) as tar:
        info = tarfile.TarInfo("sparse.bin")
        info.size = 65536
        info.mtime = 1_600_000_000
        info.pax_headers = {"SUN.holesdata": " 0 600 65536"}
        tar.addfile(info, io.BytesIO(b"x" * 65536))
        tar_add(tar, "after.txt", b"after\n")


def tar_latin1(out):
    # Old GNU tar stored names in the local 8-bit code page.
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT, encoding="latin-1") as tar:
        tar_add(tar, "caf\u00e9.txt", b"latin-1 name\n")


def zip_latin1(out):
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("caf_.txt", (2020, 1, 1, 0, 0, 0)), b"latin-1 name\n")
    data = bytearray(open(out, "rb").read())
    # "_" becomes the Latin-1 byte for "e acute" in both headers, without the
    # UTF-8 flag.
    for signature, name_at in ((b"PK\x03\x04", 30), (b"PK\x01\x02", 46)):
        at = data.find(signature) + name_at + 3
        assert data[at:at + 1] == b"_"
        data[at] = 0xE9
    open(out, "wb").write(bytes(data))


def zip_raw_name(out, hex_name):
    # One entry named by exactly these bytes, without the UTF-8 flag, as
    # zippers of a local code page write them.
    name = bytes.fromhex(hex_name)
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("_" * len(name), (2020, 1, 1, 0, 0, 0)), b"raw name\n")
    data = bytearray(open(out, "rb").read())
    for signature, name_at in ((b"PK\x03\x04", 30), (b"PK\x01\x02", 46)):
        at = data.find(signature) + name_at
        data[at:at + len(name)] = name
    open(out, "wb").write(bytes(data))


def tar_raw_name(out, hex_name, fmt):
    # GNU stores the bytes in the header; pax in its header with
    # hdrcharset=BINARY, as tar does for names that are not UTF-8.
    name = bytes.fromhex(hex_name).decode("utf-8", "surrogateescape")
    formats = {"gnu": tarfile.GNU_FORMAT, "pax": tarfile.PAX_FORMAT}
    with tarfile.open(out, "w", format=formats[fmt], encoding="utf-8", errors="surrogateescape") as tar:
        tar_add(tar, name, b"raw name\n")


def zip_bad_crc(out):
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_STORED) as z:
        z.writestr(zipfile.ZipInfo("good.txt", (2020, 1, 1, 0, 0, 0)), b"good data\n")
        z.writestr(zipfile.ZipInfo("bad.txt", (2020, 1, 1, 0, 0, 0)), b"damaged data\n")
    data = bytearray(open(out, "rb").read())
    at = data.find(b"damaged data")
    data[at] ^= 0x20
    open(out, "wb").write(bytes(data))


def rewrite_zip(out, patch):
    data = bytearray(open(out, "rb").read())
    open(out, "wb").write(bytes(patch(data)))


def eocd_at(data):
    return data.rfind(b"PK\x05\x06")


def zip_extra_padding(out):
    # Two zero bytes after the local header's one extra record, as aligning
    # writers leave them; the central directory has none.
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo("padded.txt", (2020, 1, 1, 0, 0, 0))
        info.extra = struct.pack("<HHI", 0xCAFE, 4, 0)
        z.writestr(info, b"padded entry\n" * 20)
        z.writestr(zipfile.ZipInfo("after.txt", (2020, 1, 1, 0, 0, 0)), b"after\n")

    def patch(data):
        name_len, extra_len = struct.unpack_from("<HH", data, 26)
        at = 30 + name_len + extra_len
        data[at:at] = b"\0\0"
        struct.pack_into("<H", data, 28, extra_len + 2)
        # Everything after the first entry moved by two bytes.
        central = data.find(b"PK\x01\x02")
        while central >= 0:
            offset = struct.unpack_from("<I", data, central + 42)[0]
            if offset > 0:
                struct.pack_into("<I", data, central + 42, offset + 2)
            central = data.find(b"PK\x01\x02", central + 4)
        end = eocd_at(data)
        struct.pack_into("<I", data, end + 16, struct.unpack_from("<I", data, end + 16)[0] + 2)
        return data

    rewrite_zip(out, patch)


def zip_empty_lzma(out):
    # An empty file compressed with LZMA, end marker included, between two others.
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("first.txt", (2020, 1, 1, 0, 0, 0)), b"first\n")
        info = zipfile.ZipInfo("empty.txt", (2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_LZMA
        z.writestr(info, b"")
        z.writestr(zipfile.ZipInfo("last.txt", (2020, 1, 1, 0, 0, 0)), b"last\n")


def zip_central_damaged(out, how):
    # Two entries whose local headers are intact; the second central
    # directory record is damaged, the end record is not.
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("a.txt", (2020, 1, 1, 0, 0, 0)), b"first entry\n" * 10)
        z.writestr(zipfile.ZipInfo("b.txt", (2020, 1, 1, 0, 0, 0)), b"second entry\n" * 10)

    def patch(data):
        second = data.find(b"PK\x01\x02", data.find(b"PK\x01\x02") + 4)
        if how == "signature":
            data[second + 3] = 0x09
        else:
            struct.pack_into("<H", data, second + 28, 200)
        return data

    rewrite_zip(out, patch)


def crc_byte(crc, byte):
    return zlib.crc32(bytes([byte]), crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF


class ZipCrypto:
    def __init__(self, password):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for c in password:
            self.update(c)

    def update(self, c):
        k0, k1, k2 = self.keys
        k0 = crc_byte(k0, c)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = crc_byte(k2, k1 >> 24)
        self.keys = [k0, k1, k2]

    def decrypt(self, c):
        t = (self.keys[2] | 2) & 0xFFFF
        p = c ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        self.update(p)
        return p


def pkware_collision(zip_path, right):
    """Prints a password other than `right` that passes the check byte of the
    archive's first entry."""
    data = open(zip_path, "rb").read()
    assert data[:4] == b"PK\x03\x04"
    flags, _, mtime, _, crc = struct.unpack_from("<HHHHI", data, 6)
    name_len, extra_len = struct.unpack_from("<HH", data, 26)
    header = data[30 + name_len + extra_len:][:12]
    check = (mtime >> 8) if flags & 0x08 else (crc >> 24)
    for i in range(100000):
        candidate = ("wrong%d" % i).encode()
        if candidate == right.encode():
            continue
        z = ZipCrypto(candidate)
        plain = [z.decrypt(c) for c in header]
        if plain[11] == check:
            print(candidate.decode())
            return
    sys.exit("no colliding password found")


def main():
    kind, out, *rest = sys.argv[1:]
    builders = {
        "tar-links": tar_links, "tar-names": tar_names, "zip-names": zip_names,
        "tar-latin1": tar_latin1, "zip-latin1": zip_latin1, "zip-bad-crc": zip_bad_crc,
        "zip-extra-padding": zip_extra_padding, "tar-sparse-map": tar_sparse_map, "zip-empty-lzma": zip_empty_lzma,
        "zip-central-signature": lambda out: zip_central_damaged(out, "signature"),
        "zip-central-name-length": lambda out: zip_central_damaged(out, "name-length"),
    }
    if kind == "pkware-collision":
        pkware_collision(out, rest[0])
    elif kind == "zip-raw-name":
        zip_raw_name(out, rest[0])
    elif kind == "tar-raw-name":
        tar_raw_name(out, rest[0], rest[1])
    else:
        builders[kind](out)


if __name__ == "__main__":
    main()
