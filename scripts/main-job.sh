#!/usr/bin/env bash
# The main job: install what is missing, build, and start Flickport. Without
# a screen, Flickport runs on a virtual one (Xvfb), reports its window and
# closes again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/flickport/flickport "$@"
fi
echo "Kein Bildschirm gefunden: Flickport startet auf einem virtuellen Bildschirm."
xvfb-run -a build/flickport/flickport --exit-after-start "$@"
