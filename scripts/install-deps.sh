#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run Flickport and
# Cutbay. Idempotent: packages already present are not touched, and apt is
# only asked at all when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake make pkg-config clang-format
  # Qt 6 (Core, Gui, Widgets, Network, DBus are all in qt6-base-dev)
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-qpa-plugins
  # Qt's own dialogs and buttons in German
  qt6-translations-l10n
  # Qt's readers of WebP, TIFF and other pictures (slideshow pictures)
  qt6-image-formats-plugins
  # FFmpeg libraries and the ffmpeg/ffprobe programs (test oracle, benchmarks)
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libswresample-dev libavfilter-dev ffmpeg
  # XML, audio CD, sound, device events
  libtinyxml2-dev libcdio-dev libcdio-paranoia-dev libiso9660-dev
  libasound2-dev libudev-dev
  # tests
  libgtest-dev libgmock-dev googletest
  # Video DVD folders authored at test time (dvdauthor, spumux) and an
  # independent reader of their structure (lsdvd)
  dvdauthor lsdvd
  # ISO images of authored Video DVD folders
  xorriso
  # the Audio CD benchmark's reference: cd-paranoia piped into lame
  cd-paranoia lame
  # the editing library's benchmark reference: MLT's command-line renderer
  melt
  # headless window tests and screenshots
  xvfb xauth
  # self-signed certificates for the tests' local HTTPS server
  openssl
  # a private message bus for the desktop-notification test
  dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
