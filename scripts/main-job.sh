#!/usr/bin/env bash
# The main job: install what is missing, build, and start Flickport. On a
# machine without a screen Flickport converts a sample clip made by the
# sample-media generator into the videos folder, in the terminal, and says
# where the file went.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/flickport/flickport "$@"
fi

echo "Kein Bildschirm gefunden: Flickport wandelt einen Beispielfilm im Terminal um."
sample_dir=$(mktemp -d)
trap 'rm -rf "$sample_dir"' EXIT
build/tools/mediagen --quiet --size 640x480 --rate 25 --duration 10 --acodec ac3 \
  "$sample_dir/Beispielfilm.avi"
build/flickport/flickport --sendto=Arbeitsplatz "$sample_dir/Beispielfilm.avi" "$@"
