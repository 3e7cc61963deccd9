#!/usr/bin/env python3
"""Writes a ZIP or TAR archive exactly as described, hostile names included.

usage: make_archive.py LAYOUT.json
LAYOUT: {"format": "zip" | "tar" | "tar.gz", "path": OUT,
       "entries": [{"name": N, "data": TEXT, "type": "file" | "dir" | "symlink" | "hardlink" | "fifo",
                    "target": T}]}
"""
import io
import json
import sys
import tarfile
import zipfile


def write_zip(layout):
    with zipfile.ZipFile(layout["path"], "w", zipfile.ZIP_DEFLATED) as z:
        for e in layout["entries"]:
            kind = e.get("type", "file")
            info = zipfile.ZipInfo(e["name"])
            if kind == "dir":
                info.external_attr = 0o40755 << 16 | 0x10
                z.writestr(info, b"")
            elif kind == "symlink":
                info.external_attr = 0o120777 << 16
                info.create_system = 3
                z.writestr(info, e["target"].encode())
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, e.get("data", "").encode())


def write_tar(layout, mode):
    with tarfile.open(layout["path"], mode, format=tarfile.PAX_FORMAT) as t:
        for e in layout["entries"]:
            kind = e.get("type", "file")
            info = tarfile.TarInfo(e["name"])
            data = e.get("data", "").encode()
            if kind == "dir":
                info.type = tarfile.DIRTYPE
                t.addfile(info)
            elif kind == "symlink":
                info.type = tarfile.SYMTYPE
                info.linkname = e["target"]
                t.addfile(info)
            elif kind == "hardlink":
                info.type = tarfile.LNKTYPE
                info.linkname = e["target"]
                t.addfile(info)
            elif kind == "fifo":
                info.type = tarfile.FIFOTYPE
                t.addfile(info)
            else:
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))


def main():
    layout = json.load(open(sys.argv[1], encoding="utf-8"))
    fmt = layout["format"]
    if fmt == "zip":
        write_zip(layout)
    elif fmt == "tar":
        write_tar(layout, "w")
    elif fmt == "tar.gz":
        write_tar(layout, "w:gz")
    else:
        raise SystemExit("unknown format " + fmt)


if __name__ == "__main__":
    main()
