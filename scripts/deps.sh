#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev
    libsleef-dev
    libjack-jackd2-dev
    liblilv-dev lv2-dev lilv-utils
    libexpat1-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core libxtst-dev
    sox
    jackd2 procps jalv ardour lilv-utils xdotool x11-utils imagemagick
    dpkg-dev file lintian
    clang libclang-rt-dev llvm
    clang-format-14
    python3-numpy python3-matplotlib
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
