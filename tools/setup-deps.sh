#!/bin/sh
# Installs, with apt-get, whatever of the build and test tools is missing on a
# Debian 12 machine. Runs as root or through sudo.
set -eu
PACKAGES="cmake ninja-build g++ python3 googletest g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 xvfb xauth unzip imagemagick libfftw3-dev clang libclang-rt-14-dev fonts-liberation2"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Installing:$missing"
$SUDO apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 || {
    $SUDO apt-get update >/dev/null
    $SUDO apt-get install -y --no-install-recommends $missing >/dev/null
}
