#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-pdf-dev libgl-dev libsqlite3-dev libsodium-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev libfontconfig-dev
  fonts-liberation zip unzip
  adwaita-icon-theme qt6-translations-l10n
  dbus-daemon libqt6dbus6
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
