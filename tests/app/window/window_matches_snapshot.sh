#!/usr/bin/env bash
# A window shows what a snapshot of the same frame shows: the application
# plays a scenario in a window under Xvfb, a screenshot of the X screen is
# taken while the start menu stands still, and it is compared with the
# snapshot the run wrote. The difference image is kept on failure.
set -euo pipefail
bin="$1" assets="$2" out="$3" here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$out" && mkdir -p "$out"
export bin assets out here
# Under the sanitizers: the window's system libraries (X11, GLX, D-Bus) keep
# memory until the process exits, which is not ours to free; leaks of our
# code are checked by the headless drawing tests, which run the same code.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
xvfb-run -a -s "-screen 0 360x800x24" bash -c '
  "$bin" --window --scenario "$here/start_menu.json" --device "$here/small_phone.json" \
         --assets-dir "$assets" --data-dir "$out/data" --frames-out "$out" > "$out/trace.txt" &
  app=$!
  # The menu is up after one second of game time; the run lasts six.
  for _ in $(seq 1 40); do [ -f "$out/menu.png" ] && break; sleep 0.25; done
  sleep 1.5
  import -display "$DISPLAY" -window root "$out/window.png"
  wait $app
'
[ -f "$out/menu.png" ] || { echo "no snapshot written"; exit 1; }
# Pixels that differ by more than 10 %, out of 288000.
differing=$(compare -metric AE -fuzz 10% "$out/menu.png" "$out/window.png" "$out/difference.png" 2>&1 || true)
echo "pixels differing: $differing"
if [ "${differing%%.*}" -gt 2880 ] 2>/dev/null; then
  echo "window and snapshot differ in more than 1 % of the pixels; see $out/difference.png"
  exit 1
fi
rm -f "$out/difference.png"
