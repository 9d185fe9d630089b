#!/usr/bin/env bash
# scripts/run builds only the application before its job, not the tests and
# benchmarks: run against a stand-in cmake that records what it is asked.
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tree/scripts" "$tmp/bin"
cp "$src/scripts/run" "$src/scripts/build" "$tmp/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$tmp/tree/scripts/deps"
cat > "$tmp/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "cmake $*" >> "$NV_FAKE_LOG"
if [ "$1" = "-S" ]; then mkdir -p "$4"; touch "$4/build.ninja"; fi
if [ "$1" = "--build" ]; then printf '#!/bin/sh\necho "ran $*"\n' > "$2/norvane-ar"; chmod +x "$2/norvane-ar"; fi
CMAKE
chmod +x "$tmp/tree/scripts/"* "$tmp/bin/cmake"
export NV_FAKE_LOG="$tmp/log"
PATH="$tmp/bin:$PATH" "$tmp/tree/scripts/run" --frames 1 > "$tmp/out"
cat "$tmp/log"
grep -q '^cmake --build .* --target norvane-ar$' "$tmp/log" || { echo "scripts/run did not build norvane-ar alone" >&2; exit 1; }
grep -q 'ran .*--frames 1' "$tmp/out" || { echo "scripts/run did not run the application" >&2; exit 1; }
