#!/usr/bin/env bash
# Puts zlib's source in build/sources/zlib-1.2.13 for the builds whose target system has no
# zlib (WebAssembly); CMake builds zlib from there (cmake/zlib.cmake).
# The source is Debian's: apt-get fetches the source package of the Debian release the
# machine runs from the archive its apt already reads, and the upstream tarball in it must
# have the SHA-256 below, so that every build compresses with the same zlib. Does nothing
# when the source is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
version=1.2.13
tarball=zlib_$version.dfsg.orig.tar.bz2
sha256=71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1
sources=build/sources
dest=$sources/zlib-$version
[ -f "$dest/zlib.h" ] && exit 0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ ! -f "$sources/$tarball" ]; then
  # A private apt state that reads the source indexes of the release's own suite (not its
  # updates: the package's upstream tarball is the same) from the archives the system uses.
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  targets() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
      awk -v suite="$codename" '$2 == suite' | sort -u
  }
  if [ -z "$(targets)" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "fetch-zlib-source: run apt-get update first" >&2; exit 1; }
    apt-get update -qq
  fi
  targets | sed 's/^/deb-src /' >"$scratch/sources.list"
  [ -s "$scratch/sources.list" ] || {
    echo "fetch-zlib-source: apt reads no archive of the release '$codename'" >&2
    exit 1
  }
  mkdir -p "$scratch/parts" "$scratch/lists/partial" "$scratch/cache/archives/partial" \
    "$scratch/download"
  apt=(apt-get -qq -o "Dir::Etc::SourceList=$scratch/sources.list"
    -o "Dir::Etc::SourceParts=$scratch/parts" -o "Dir::State::Lists=$scratch/lists"
    -o "Dir::Cache=$scratch/cache" -o Debug::NoLocking=1)
  [ "$(id -u)" -ne 0 ] || apt+=(-o APT::Sandbox::User=root)
  "${apt[@]}" update
  (cd "$scratch/download" && "${apt[@]}" source --download-only zlib >/dev/null)
  [ -f "$scratch/download/$tarball" ] || {
    echo "fetch-zlib-source: the source package has no $tarball" >&2
    exit 1
  }
  mkdir -p "$sources"
  mv "$scratch/download/$tarball" "$sources/$tarball"
fi
echo "$sha256  $sources/$tarball" | sha256sum --check --quiet - || {
  echo "fetch-zlib-source: $sources/$tarball does not have the expected SHA-256" >&2
  rm -f "$sources/$tarball"
  exit 1
}
tar -xjf "$sources/$tarball" -C "$scratch"
rm -rf "$dest"
mv "$scratch/zlib-$version.dfsg" "$dest"
echo "fetch-zlib-source: zlib $version in $dest"
