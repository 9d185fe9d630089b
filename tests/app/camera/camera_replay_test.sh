#!/usr/bin/env bash
# A Marker-mode run recorded with --camera-record, then played back with
# --camera-replay: the replay's marker statuses (the marker engine's trace)
# and the poses the targets were given (--dump) are the recording run's, to
# the last bit. A malformed recording is refused naming the file, the line
# and the field. Usage: camera_replay_test.sh NORVANE_AR ASSETS_DIR OUT_DIR
set -euo pipefail
bin="$1" assets="$2" out="$3"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$out"
mkdir -p "$out"
run() {
  "$bin" --scenario "$here/marker_run.json" --assets-dir "$assets" --data-dir "$out/data-$1" \
    --gallery-dir "$out/gallery-$1" --dump "${@:2}" > "$out/$1.out"
}
run recorded --camera-record "$out/recording"
run replayed --camera-replay "$out/recording"
frames=$(wc -l < "$out/recording/frames.jsonl")
pictures=$(ls "$out/recording" | grep -c '^frame-.*\.png$')
echo "recorded $frames frames, $pictures pictures"
[ "$frames" -gt 20 ] && [ "$pictures" -eq "$frames" ] || { echo "a frame without its picture"; exit 1; }
statuses() { grep -E 'platform marker-engine [A-Za-z]+: ' "$1" || true; }
poses() { grep -oE 'ImageTarget\([A-Za-z]+ status=[0-9] \([a-z ]+\) at \([^)]*\) turned \([^)]*\)' "$1" || true; }
statuses "$out/recorded.out" > "$out/recorded.statuses"
statuses "$out/replayed.out" > "$out/replayed.statuses"
poses "$out/recorded.out" > "$out/recorded.poses"
poses "$out/replayed.out" > "$out/replayed.poses"
cat "$out/recorded.statuses" "$out/recorded.poses"
grep -q 'Belmira: no pose -> tracked' "$out/recorded.statuses" || { echo "the recording never tracked the print"; exit 1; }
[ -s "$out/recorded.poses" ] || { echo "no target pose in the dump"; exit 1; }
diff "$out/recorded.statuses" "$out/replayed.statuses" || { echo "the replay's statuses differ"; exit 1; }
diff "$out/recorded.poses" "$out/replayed.poses" || { echo "the replay's poses differ"; exit 1; }

# A broken line: refused before the run, naming the file, the line and the field.
mkdir -p "$out/broken"
head -3 "$out/recording/frames.jsonl" > "$out/broken/frames.jsonl"
sed -n 4p "$out/recording/frames.jsonl" | sed 's/"tracking":"[a-z-]*"/"tracking":"sideways"/' >> "$out/broken/frames.jsonl"
set +e
err="$("$bin" --scenario "$here/marker_run.json" --assets-dir "$assets" --data-dir "$out/data-broken" \
  --camera-replay "$out/broken" 2>&1 >/dev/null)"
rc=$?
set -e
echo "$err"
[ "$rc" -eq 2 ] && [[ "$err" == *"broken/frames.jsonl:4: "*"tracking"* ]]
