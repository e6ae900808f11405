#!/usr/bin/env bash
# Installs what is missing to build, run and test everything on Debian 12; cheap when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-xserver-utils dbus-x11 webkit2gtk-driver imagemagick python3-gi icnsutils
  libboost-dev libboost-system-dev libsqlite3-dev sqlite3 libpq-dev postgresql libsodium-dev python3
  chromium wrk
  desktop-file-utils appstream
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm from Debian unless the machine already has them (some images ship a Node.js
# package that bundles npm and conflicts with Debian's npm).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

# npm packages: reinstalled only when package-lock.json differs from the one last installed (a copy
# kept in node_modules), so that a second run starts at once.
if [ -f package-lock.json ] && ! cmp -s package-lock.json node_modules/.installed-package-lock.json; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-package-lock.json
fi
