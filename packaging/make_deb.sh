#!/usr/bin/env bash
# Builds the Debian package: bash packaging/make_deb.sh OUT. The project is configured in OUT/tree for
# /usr (where the programs then look for their window module), built without its tests, and packed
# by CPack into OUT/artsplit_VERSION_ARCH.deb.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: make_deb.sh OUT}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
jobs="${ARTSPLIT_PACKAGE_JOBS:-$(nproc)}"
# Debian's build flags (hardening among them), as its own packages are built with.
if command -v dpkg-buildflags >/dev/null; then
  export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
fi

log="$out/build.log"
if ! { cmake -S "$source_dir" -B "$out/tree" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
         -DARTSPLIT_TESTS=OFF -DARTSPLIT_WERROR=OFF -DARTSPLIT_SANITIZE=OFF -DARTSPLIT_FUZZ=OFF &&
       cmake --build "$out/tree" -j "$jobs" &&
       rm -f "$out"/*.deb &&
       (cd "$out/tree" && cpack -G DEB -B "$out"); } >"$log" 2>&1; then
  cat "$log" >&2
  echo "make_deb.sh: the package could not be built (the log above is in $log)" >&2
  exit 1
fi
ls "$out"/*.deb
