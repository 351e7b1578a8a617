#!/usr/bin/env bash
# Builds the Debian package from this checkout with Debian's own tooling and
# prints the path of the .deb as its last line.
# The build runs on a copy of the sources in build/package/src, so that the
# package, its .buildinfo and .changes land in build/package/ and neither the
# checkout nor the directory above it gets debhelper's files.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
if ! dpkg-checkbuilddeps 2>/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends dpkg-dev
  "${sudo[@]}" apt-get build-dep -y -q --no-install-recommends ./
fi

out=build/package
rm -rf "$out"
mkdir -p "$out/src"
tar --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$out/src" -xf -

(cd "$out/src" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 || {
  tail -n 40 "$out/build.log" >&2
  echo "package build failed: the whole log is $out/build.log" >&2
  exit 1
}

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
realpath "$out/rollcall_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
