#!/usr/bin/env bash
# Times our Deflate64 decoder against 7zz on the same Deflate64 archive and
# against unzip on a Deflate archive of the same file, for a ~100 MB file of
# system binaries and headers and one of word-salad text. Not a test.
#
#   bench/deflate64_bench.sh [PATH/TO/deflate64_bench]
#
# Build the tool first: cmake --build build/release --target deflate64_bench
set -euo pipefail
cd "$(dirname "$0")/.."

tool=$(realpath "${1:-build/release/bench/deflate64_bench}")
for needed in 7zz zip unzip hyperfine python3 tar; do
  command -v "$needed" >/dev/null || { echo "missing: $needed" >&2; exit 1; }
done
[ -x "$tool" ] || { echo "no deflate64_bench at $tool (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(tar cf - /usr/share/doc /usr/include /usr/lib/x86_64-linux-gnu 2>/dev/null || true) | head -c 100000000 >"$work/binaries.bin"
python3 - "$work/text.bin" <<'PY'
import random, sys
words = "archive the of folder compress and file entry name stream a deflate block to header data in window".split()
rng, parts, size = random.Random(1), [], 0
while size < 100_000_000:
    word = rng.choice(words) + (".\n" if rng.randrange(12) == 0 else " ")
    parts.append(word)
    size += len(word)
open(sys.argv[1], "w").write("".join(parts)[:100_000_000])
PY

for name in binaries text; do
  (cd "$work" && 7zz a -bd -tzip -mm=Deflate64 -mx=5 "$name-64.zip" "$name.bin" >/dev/null &&
    zip -q -6 "$name-8.zip" "$name.bin")
  echo "== $name: $(stat -c %s "$work/$name.bin") bytes"
  "$tool" "$work/$name-64.zip"
  hyperfine -N -w 1 -r 5 --style basic "7zz e -so $work/$name-64.zip" "unzip -p $work/$name-8.zip" 2>&1 |
    grep -E "Benchmark|Time \(mean"
done
