#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test Orvex. Installs only what is missing.
set -euo pipefail

packages=(
  cmake make binutils g++ lib32gcc-12-dev lib32stdc++-12-dev libc6-dev-i386
  libwxgtk3.2-dev:i386 zlib1g-dev:i386 libpng-dev:i386 libjpeg-dev:i386
  libgtest-dev:i386 libsparsehash-dev libgtk-3-dev:i386
  gcc-12-mipsel-linux-gnu binutils-mipsel-linux-gnu
  xvfb xauth gettext locales
  openbox  # the window manager of the GS window's full-screen and maximise tests
  genisoimage xorriso
  mjpegtools mpeg2dec
)
# g++-multilib would be the usual way to get -m32, but Debian makes it conflict with
# the MIPS cross compiler; the 32-bit runtime packages above give the same.

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture"
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
# sudo resets the environment: set the frontend after it.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
