#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# This list is the one record of them; npm packages are recorded in page/package-lock.json.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  libzip-dev nlohmann-json3-dev libbrotli-dev zlib1g-dev libglib2.0-dev libsqlite3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcairo2-dev
  libx11-dev libxext-dev libayatana-appindicator3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the pack checker's author mode: decoding sheets, labelled contact sheets, animated previews
  libspng-dev libpango1.0-dev libwebp-dev
  # at run time: Mesa's GL drivers for the accelerated web view, SVG icons for the file dialog
  libgl1-mesa-dri librsvg2-common
  # fuzzing and sanitizers; the C and C++ formatter (make format)
  clang-19 libclang-rt-19-dev clang-format-19
  # tests of the real program: display, window manager, compositor, D-Bus, pointer, window facts
  xvfb xauth openbox xcompmgr dbus dbus-x11 xdotool x11-utils imagemagick webkit2gtk-driver
  # a status area stand-in (StatusNotifierWatcher and dbusmenu client), a plain GTK window to click on
  # or make full screen, and a display with two RandR monitors that come and go (Xorg's dummy driver,
  # driven by xrandr)
  python3-dbus python3-gi gir1.2-gtk-3.0 xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  # the app benchmark's probes: X Damage, XTEST input, shared-memory screen reads
  libx11-dev libxext-dev libxdamage-dev libxtst-dev
  # browser tests of the page
  chromium
  # the sample pack's contact sheets (tools/sample-pack/contact-sheet.sh)
  unzip
  # the desktop backdrop of the screenshots (data/screenshots/take-screenshots.mjs)
  hsetroot
  # the Debian package and its checks
  dpkg-dev fakeroot lintian desktop-file-utils appstream
  # Traditional Chinese text, and colour emoji in pack names
  fonts-noto-cjk fonts-noto-color-emoji
)

# The page needs Node.js 20 or later with npm; a machine that has them keeps its own.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing Debian packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
elif command -v sudo >/dev/null 2>&1 && [[ -t 0 ]]; then
  as_root=(sudo)
else
  echo "error: these packages are missing and installing them needs root: ${missing[*]}" >&2
  echo "       run as root, or: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
