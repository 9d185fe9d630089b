#!/usr/bin/env bash
# The layering check catches an upward include: in a copy of the sources it
# passes, then fails once a core file includes a scenes header, a flow test
# includes an AR header and, inside the platform, the renderer includes the
# world (a back-edge of the platform's own order), naming all three.
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for d in platform core ui flow ar capture scenes app tests; do
  if [ -d "$src/$d" ]; then cp -r "$src/$d" "$tmp/"; fi
done
"$src/scripts/check-layers" "$tmp" > /dev/null || { echo "the unchanged copy should pass"; exit 1; }
victim="$(cd "$tmp" && ls core/*.cpp | head -1)"
echo '#include "scenes/boot.hpp"' >> "$tmp/$victim"
mkdir -p "$tmp/tests/flow"
echo '#include "ar/marker/marker_tracker.hpp"' > "$tmp/tests/flow/planted_test.cpp"
echo '#include "platform/world/world.hpp"' >> "$tmp/platform/render/room_image.cpp"
if out="$("$src/scripts/check-layers" "$tmp" 2>&1)"; then
  echo "an upward include passed the check"; exit 1
fi
echo "$out"
[[ "$out" == *"$victim:"*"layer core includes scenes/boot.hpp of layer scenes"* ]]
[[ "$out" == *"tests/flow/planted_test.cpp:1: layer flow includes ar/marker/marker_tracker.hpp of layer ar"* ]]
[[ "$out" == *"platform/render/room_image.cpp:"*"platform layer render includes platform/world/world.hpp of layer world"* ]]
