#!/usr/bin/env bash
# Installs every Debian package that building, running and testing larkfold needs.
# Idempotent; run as root on Debian 12 (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build clang libclang-rt-14-dev clang-format clang-tidy
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libsodium-dev libarchive-dev
  nlohmann-json3-dev libicu-dev libkeybinder-3.0-dev libbrotli-dev libpng-dev
  bubblewrap xdg-dbus-proxy
  googletest libgtest-dev libgmock-dev
  xvfb xauth openbox xdotool xclip x11-utils imagemagick dbus dbus-x11 at-spi2-core libglib2.0-bin
  iproute2 util-linux minisign python3 python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 nodejs openssl ca-certificates
  desktop-file-utils xdg-utils appstream
  weston xdg-desktop-portal-dev
  dpkg-dev lintian bubblewrap xdg-dbus-proxy
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
