#!/usr/bin/env bash
# Takes two screenshots of Flickport under Xvfb: the window with an empty
# queue, and the window while a conversion runs (status pane with progress).
#   tools/screenshots.sh [OUTPUT_DIR]   (default: screenshots/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshots}
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
mkdir -p "$home/Videos"
build/tools/mediagen --quiet --size 720x576 --duration 120 --acodec ac3 "$home/Videos/Urlaub.avi"
build/tools/mediagen --quiet --size 640x480 --duration 20 --vcodec h264 "$home/Videos/Geburtstag.mp4"
run() { xvfb-run -a -s "-screen 0 1280x800x24" build/flickport/flickport "$@"; }
run --screenshot="$out/flickport-leer.png,1500"
run --screenshot="$out/flickport-umwandlung.png,1200" "$home/Videos/Urlaub.avi"
