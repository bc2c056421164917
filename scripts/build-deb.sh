#!/usr/bin/env bash
# Builds the Debian package tarnex_VERSION_ARCH.deb in build/deb/ from a release
# build of its own (no sanitizers, Debian's hardening flags), staged with
# `cmake --install` and made with dpkg-deb; its dependencies are computed from
# the binaries by dpkg-shlibdeps. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
tarnex_install_packages "${TARNEX_DEB_BUILD_PACKAGES[@]}"

out=build/deb
build=$out/build
stage=$out/root
mkdir -p "$out"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# CMake does not read CPPFLAGS (where _FORTIFY_SOURCE is): pass every flag
# explicitly, which also applies them to a build folder configured before.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
  -DTARNEX_BUILD_TESTS=OFF -DTARNEX_WERROR=ON -DTARNEX_ADMIN_USES_INSTALLED_DRIVER=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j2

rm -rf "$stage"
DESTDIR="$PWD/$stage" cmake --install "$build" --strip >/dev/null
packaging/debian/make-control.sh "$stage"

version=$(sed -n 's/^Version: //p' "$stage/DEBIAN/control")
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="$out/tarnex_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
