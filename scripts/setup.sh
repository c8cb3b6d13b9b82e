#!/usr/bin/env bash
# Installs the Debian 12 packages Zelvane needs to build, run and test.
# Quick when everything is already there; runs apt-get only for what is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build clang-16 libclang-rt-16-dev llvm-16 g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev
  qt6-httpserver-dev qtkeychain-qt6-dev libsodium-dev libpulse-dev
  pulseaudio pulseaudio-utils
  fonts-roboto fonts-material-design-icons-iconfont
  g++-mingw-w64-x86-64-posix
  openssl iproute2 util-linux python3
  gnome-keyring dbus-bin
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
