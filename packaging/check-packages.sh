#!/usr/bin/env bash
# Builds the Debian packages from a finished build tree and checks what each one installs.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)

app=$(ls "$out"/zavadavodeda_*.deb)
service=$(ls "$out"/zavadavodeda-notes-service_*.deb)
expect() {  # expect PACKAGE PATH...
  local deb=$1; shift
  local listing; listing=$(dpkg-deb -c "$deb")
  for path in "$@"; do
    grep -qE " \./${path#/}\$" <<<"$listing" || { echo "missing in $(basename "$deb"): $path"; exit 1; }
  done
}
expect "$app" /usr/bin/zavadavodeda \
  /usr/share/applications/com.vezized.zavadavodeda.desktop \
  /usr/share/metainfo/com.vezized.zavadavodeda.metainfo.xml \
  /usr/share/icons/hicolor/32x32/apps/com.vezized.zavadavodeda.png \
  /usr/share/icons/hicolor/128x128/apps/com.vezized.zavadavodeda.png \
  /usr/share/icons/hicolor/256x256/apps/com.vezized.zavadavodeda.png
expect "$service" /usr/bin/notes-service /usr/lib/systemd/system/notes-service.service
unit=$(dpkg-deb --fsys-tarfile "$service" | tar -xO ./usr/lib/systemd/system/notes-service.service)
grep -q '^ExecStart=/usr/bin/notes-service ' <<<"$unit" || { echo "unit does not start the packaged binary"; exit 1; }
# The application package names the libraries it links, so apt pulls in WebKitGTK.
dpkg-deb -f "$app" Depends | grep -q libwebkit2gtk-4.1 || { echo "no WebKitGTK dependency"; exit 1; }
echo "packages ok: $(basename "$app") $(basename "$service")"
