#!/usr/bin/env bash
# Times our ZIP writer against zip -6 and 7zz on one mixed folder tree of
# about 500 MiB (text, random data, binaries, thousands of small files) and
# prints time and size ratios. Not a test: it passes or fails nothing.
#
#   bench/zip_pack_bench.sh [PATH/TO/zip-pack-tool]
#
# Build the tool in a Release build first:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build/bench zip-pack-tool
# RUNS (default 3) sets the timed runs per command (the tree was just written,
# so it is in the page cache already); KEEP=1 keeps the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=$(realpath "${1:-build/bench/bench/zip-pack-tool}")
runs=${RUNS:-3}
for needed in zip 7zz hyperfine python3 unzip; do
  command -v "$needed" >/dev/null || { echo "missing: $needed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time" >&2; exit 1; }
[ -x "$tool" ] || { echo "no zip-pack-tool at $tool (build it first)" >&2; exit 1; }

work=$(mktemp -d)
if [ "${KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi
tree="$work/tree"
out="$work/out"
mkdir -p "$tree" "$out"

echo "building the tree in $tree ..."
python3 - "$tree" <<'PY'
import gzip, os, random, shutil, sys
from pathlib import Path

root = Path(sys.argv[1])
rng = random.Random(20240607)
MiB = 1 << 20

def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)

# Thousands of small real text files: manual pages, decompressed, one each.
pages = sorted(p for p in Path("/usr/share/man").rglob("*.gz") if p.is_file() and not p.is_symlink())
budget, small = 80 * MiB, 0
for i, page in enumerate(pages):
    if small >= budget:
        break
    try:
        data = gzip.decompress(page.read_bytes())
    except (OSError, EOFError):
        continue
    write(root / "small" / page.parent.name / f"{i:05d}-{page.stem}", data)
    small += len(data)

# Python sources, as a project tree would hold them.
for source in sorted(Path("/usr/lib/python3.11").rglob("*.py")):
    target = root / "src" / source.relative_to("/usr/lib/python3.11")
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, target)

# Tiny configuration-like files.
for i in range(3000):
    body = "{\n" + "".join(f'  "key{k}": {rng.randint(0, 10**6)},\n' for k in range(rng.randint(1, 12))) + "}\n"
    write(root / "tiny" / f"{i // 100:02d}" / f"conf-{i:04d}.json", body.encode())

# Large logs with the repetition and variety of real ones.
words = ["GET", "POST", "/api/v1/items", "/login", "/static/app.js", "200", "404", "500", "user", "session",
         "timeout", "retry", "cache", "miss", "hit", "upstream", "worker", "queue", "db", "ok"]
for n in range(8):
    lines, size = [], 0
    while size < 15 * MiB:
        line = (f"2024-06-{rng.randint(1, 28):02d}T{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:"
                f"{rng.randint(0, 59):02d}.{rng.randint(0, 999):03d}Z host{rng.randint(1, 40)} "
                + " ".join(rng.choice(words) for _ in range(rng.randint(4, 14)))
                + f" id={rng.getrandbits(48):012x} ms={rng.randint(1, 5000)}\n")
        lines.append(line)
        size += len(line)
    write(root / "text" / f"service-{n}.log", "".join(lines).encode())

# One long text corpus from the remaining manual pages.
corpus = bytearray()
for page in pages[len(pages) // 2:]:
    if len(corpus) >= 40 * MiB:
        break
    try:
        corpus += gzip.decompress(page.read_bytes())
    except (OSError, EOFError):
        pass
write(root / "text" / "corpus.txt", bytes(corpus))

# Incompressible data: two large files and many of a mebibyte.
for n in range(2):
    write(root / "random" / f"blob-{n}.bin", rng.randbytes(32 * MiB))
for n in range(36):
    write(root / "random" / "parts" / f"part-{n:02d}.bin", rng.randbytes(MiB))

# Binaries.
(root / "bin").mkdir()
copied = 0
for binary in sorted(Path("/usr/bin").iterdir()):
    if copied >= 150 * MiB:
        break
    if binary.is_file() and not binary.is_symlink():
        shutil.copyfile(binary, root / "bin" / binary.name)
        copied += binary.stat().st_size
PY

files=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)
echo "tree: $files files, $((bytes / 1048576)) MiB"

hyperfine --runs "$runs" --export-json "$work/times.json" \
  --prepare "rm -f '$out'/*.zip" \
  -n ours "'$tool' '$tree' '$out/ours.zip'" \
  -n zip-6 "cd '$tree' && zip -r -6 -q '$out/zip.zip' ." \
  -n 7zz-mt1 "cd '$tree' && 7zz a -tzip -mmt=1 -bso0 -bsp0 '$out/7zz-mt1.zip' ." \
  -n 7zz-mt "cd '$tree' && 7zz a -tzip -bso0 -bsp0 '$out/7zz-mt.zip' ."

# One more run of each for the archives' sizes and peak memory.
rm -f "$out"/*.zip
peak() { local name=$1; shift; /usr/bin/time -f "%M" -o "$out/$name.rss" "$@"; }
peak ours "$tool" "$tree" "$out/ours.zip"
(cd "$tree" && peak zip zip -r -6 -q "$out/zip.zip" .)
(cd "$tree" && peak 7zz-mt1 7zz a -tzip -mmt=1 -bso0 -bsp0 "$out/7zz-mt1.zip" .)
(cd "$tree" && peak 7zz-mt 7zz a -tzip -bso0 -bsp0 "$out/7zz-mt.zip" .)
unzip -tqq "$out/ours.zip" >/dev/null && echo "unzip -t: our archive is fine"

python3 - "$work/times.json" "$out" "$bytes" <<'PY'
import json, os, sys
times = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
out, tree_bytes = sys.argv[2], int(sys.argv[3])
rss = {name: int(open(os.path.join(out, f"{name}.rss")).read().split()[-1]) for name in ("ours", "zip", "7zz-mt1", "7zz-mt")}
size = {name: os.path.getsize(os.path.join(out, f"{name}.zip")) for name in ("ours", "zip", "7zz-mt1", "7zz-mt")}
key = {"ours": "ours", "zip": "zip-6", "7zz-mt1": "7zz-mt1", "7zz-mt": "7zz-mt"}
print()
print(f"{'tool':10} {'mean s':>8} {'± s':>6} {'MiB':>9} {'of input':>9} {'peak MiB':>9}")
for name in size:
    r = times[key[name]]
    print(f"{name:10} {r['mean']:8.2f} {r['stddev'] or 0:6.2f} {size[name] / 1048576:9.1f} "
          f"{size[name] / tree_bytes:9.3f} {rss[name] / 1024:9.1f}")
mean = lambda name: times[key[name]]["mean"]
print()
print(f"time ours / zip -6      : {mean('ours') / mean('zip'):.3f}")
print(f"time ours / 7zz mt=1    : {mean('ours') / mean('7zz-mt1'):.3f}")
print(f"time ours / 7zz mt      : {mean('ours') / mean('7zz-mt'):.3f}")
print(f"size ours / zip -6      : {size['ours'] / size['zip']:.4f}")
print(f"size ours / 7zz         : {size['ours'] / size['7zz-mt']:.4f}")
PY
