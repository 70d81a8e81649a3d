#!/usr/bin/env bash
# The Debian package: built from a build of the programs alone (no test
# framework needed), its contents listed and checked (the examples included), its programs run from
# the unpacked package, and lintian run on it (no error allowed); the same
# build installed into a temporary DESTDIR and its manual pages checked with
# groff and mandoc.  Installs dpkg-dev (dependencies by dpkg-shlibdeps), file,
# lintian, groff-base and mandoc where missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
for package in dpkg-dev file lintian groff-base mandoc; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

rm -f build/release/*.deb
cmake --workflow --preset release
deb=$(echo build/release/*.deb)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/release/CPackConfig.cmake)
programs=$(sed -n 's/^set(CPACK_RANVEK_PROGRAMS "\(.*\)")$/\1/p' build/release/CPackConfig.cmake | tr ';' ' ')

dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
expected=(./usr/share/doc/ranvek/copyright ./usr/share/doc/ranvek/changelog.gz ./usr/share/doc/ranvek/README.md)
# The examples, as the manual page names them.
for example in examples/*; do
  expected+=("./usr/share/doc/ranvek/$example")
done
for program in $programs; do
  expected+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz")
done
for path in "${expected[@]}"; do
  if ! grep -q " $path\( ->\|$\)" <<<"$contents"; then
    echo "package: $path missing from $deb"
    exit 1
  fi
done
if [[ $(dpkg-deb --field "$deb" Version) != "$version" ]]; then
  echo "package: version $(dpkg-deb --field "$deb" Version), expected $version"
  exit 1
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
for program in $programs; do
  answer=$("$unpacked/usr/bin/$program" --version)
  echo "$answer"
  [[ $answer == "$program $version" ]] || { echo "package: $program --version: $answer"; exit 1; }
done

lintian --fail-on error --info "$deb"
# Both checkers are installed here: a skip (77) is a failure too.
python3 tests/install/install_test.py --build-dir build/release programs </dev/null
python3 tests/install/install_test.py --build-dir build/release man-pages </dev/null
echo "package: $(basename "$deb") ok"
