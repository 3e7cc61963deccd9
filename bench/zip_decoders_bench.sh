#!/usr/bin/env bash
# Times our BZip2, LZMA, XZ and Zstandard entry decoders against 7zz (and the
# zstd tool, as 7zz cannot read Zstandard entries) on one file of about
# 100 MiB: C headers and shared libraries, text and binaries. Prints MB/s of
# each. Not a test: it passes or fails nothing.
#
#   bench/zip_decoders_bench.sh [PATH/TO/zip-decode-tool]
#
# RUNS (default 3) sets the timed runs per command; KEEP=1 keeps the files.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=$(realpath "${1:-build/release/bench/zip-decode-tool}")
runs=${RUNS:-3}
for needed in 7zz zstd hyperfine python3 tar; do
  command -v "$needed" >/dev/null || { echo "missing: $needed" >&2; exit 1; }
done
[ -x "$tool" ] || { echo "no zip-decode-tool at $tool (build it first)" >&2; exit 1; }

work=$(mktemp -d)
if [ "${KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi
data="$work/data.bin"
{
  tar -cf - --sort=name -C /usr include 2>/dev/null | head -c $((70 << 20)) || true
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*' -type f | sort | xargs cat | head -c $((30 << 20)) || true
} >"$data"
bytes=$(stat -c %s "$data")
echo "file: $bytes bytes"

for method in BZip2 LZMA XZ; do
  7zz a -tzip -bd -mm="$method" -mmt=on "$work/$method.zip" "$data" >/dev/null
done
# One Zstandard frame wrapped in a ZIP of one entry, sizes in the local header.
zstd -q -3 -T0 -c "$data" >"$work/data.zst"
python3 - "$data" "$work/data.zst" "$work/Zstd.zip" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
stream = open(sys.argv[2], "rb").read()
crc = zlib.crc32(data)
name = b"data.bin"
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0x21, crc, len(stream), len(data), len(name), 0) + name
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, 93, 0, 0x21, crc, len(stream), len(data),
                      len(name), 0, 0, 0, 0, 0, 0) + name
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(stream), 0)
open(sys.argv[3], "wb").write(local + stream + central + end)
PY

commands=()
for method in BZip2 LZMA XZ Zstd; do
  commands+=(-n "ours $method" "$tool $work/$method.zip")
done
for method in BZip2 LZMA XZ; do
  commands+=(-n "7zz $method" "7zz t -bd $work/$method.zip")
  commands+=(-n "7zz mt=1 $method" "7zz t -bd -mmt=1 $work/$method.zip")
done
commands+=(-n "zstd Zstd" "zstd -q -t $work/data.zst")
hyperfine --runs "$runs" --warmup 1 --style none --export-json "$work/times.json" "${commands[@]}" >/dev/null 2>&1

python3 - "$work/times.json" "$bytes" <<'PY'
import json, sys
times = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
print(f"{'':8} {'ours MB/s':>10} {'7zz MB/s':>10} {'7zz mt=1':>10} {'zstd tool':>10}")
for method in ["BZip2", "LZMA", "XZ", "Zstd"]:
    cell = lambda key: f"{size / times[key] / 1e6:10.1f}" if key in times else f"{'-':>10}"
    print(f"{method:8} {cell('ours ' + method)} {cell('7zz ' + method)} {cell('7zz mt=1 ' + method)}"
          f" {cell('zstd ' + method)}")
PY
