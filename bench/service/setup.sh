#!/usr/bin/env bash
# Installs what the service benchmark needs beyond the project's own set-up: the reference peer's
# Python packages (all from Debian) and wrk.
set -euo pipefail
packages=(wrk python3-fastapi python3-uvicorn python3-sqlalchemy python3-passlib python3-bcrypt
          python3-multipart python3-jwt)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
