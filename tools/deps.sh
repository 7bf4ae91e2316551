#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpng-dev zlib1g-dev libcairo2-dev
  libsdl2-dev libx11-dev libchafa-dev
  clang libclang-rt-14-dev llvm
  valgrind strace mtools
  libarchive-dev zip unzip jlha-utils
  imagemagick netpbm python3 python3-pil python3-pcbasic poppler-utils librsvg2-bin
  man-db time
  xvfb xdotool x11-utils tmux
  dpkg-dev file lintian desktop-file-utils xdg-utils shared-mime-info libfile-mimeinfo-perl libglib2.0-bin
  emscripten nodejs binutils-source chromium
)
# The web page's tests get their browser driver with npm: Debian's, unless node came with its own.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "deps.sh: these packages are missing; run as root to install them: ${missing[*]}" >&2
  exit 1
fi

echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
