#!/usr/bin/env bash
# Writes main/startup_order.txt: the application's functions (and the compiled QML units they belong
# to) that run from the start to the first screen, in each layout. The Linux link puts them side by
# side at the front of the executable, so the start reads a few hundred kilobytes of it instead of
# faulting pages across all of it. Run it after larger changes to what the start does; a name that is
# no longer in the program is skipped by the linker, so an old list only costs a little memory.
# Needs valgrind and a build (scripts/build.sh).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
APP="${1:-$ROOT/build/main/plovera}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

for os in android windows linux; do
  home="$WORK/$os"
  mkdir -p "$home/home" "$home/tmp" "$home/run"
  chmod 700 "$home/run"
  env HOME="$home/home" TMPDIR="$home/tmp" XDG_CONFIG_HOME="$home/home/.config" \
    XDG_DATA_HOME="$home/home/.local/share" XDG_CACHE_HOME="$home/home/.cache" \
    XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Basic PLOVERA_OS="$os" \
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$WORK/$os.out" \
    "$APP" --quit-after-start=15000 >/dev/null 2>"$WORK/$os.log" ||
    { cat "$WORK/$os.log" >&2; exit 1; }
done

nm --defined-only "$APP" >"$WORK/symbols"
python3 - "$APP" "$WORK" "$ROOT/main/startup_order.txt" <<'PY'
import glob, re, sys
app, work, target = sys.argv[1], sys.argv[2], sys.argv[3]
ran = set()
for path in glob.glob(work + '/*.out'):
    lines = open(path, errors='replace').read().split('\n')
    objects, functions = {}, {}
    for line in lines:  # callgrind names an id at its first use, as a caller or a callee
        m = re.match(r'c?(ob|fn)=\((\d+)\) (.*)', line)
        if m:
            (objects if m.group(1) == 'ob' else functions)[m.group(2)] = m.group(3)
    current = None
    for line in lines:
        if line.startswith('ob='):
            current = objects.get(re.match(r'ob=\((\d+)\)', line).group(1))
        elif line.startswith('fn=') and current == app:
            ran.add(functions[re.match(r'fn=\((\d+)\)', line).group(1)])
defined = {}
for line in open(work + '/symbols'):
    parts = line.split()
    if len(parts) == 3:
        defined[parts[2]] = parts[1]
names = {n for n in ran if n in defined}
# The cold part of a function (its exception paths, split off by the compiler) goes with it: the
# profile counts it under the function's own name.
names |= {n + '.cold' for n in names if n + '.cold' in defined}
# The data of a compiled QML file whose code ran: its unit and its table of functions.
def unit_of(name):  # the namespace of a compiled QML file, from its length-prefixed mangled name
    m = re.match(r'_ZN21QmlCacheGeneratedCode(\d+)', name)
    return name[:m.end() + int(m.group(1))] if m else None
units = {unit_of(n) for n in names} - {None}
names |= {n for n in defined if any(n.startswith(u) and defined[n] in 'rRdD' for u in units)}
with open(target, 'w') as out:
    out.write('\n'.join(sorted(names)) + '\n')
print(f'{len(names)} symbols in {target}')
PY
