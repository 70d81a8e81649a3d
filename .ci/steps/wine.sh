#!/usr/bin/env bash
# The Windows programs: cross-built with mingw-w64 (linked statically, so they
# import nothing but Windows system DLLs) and run under wine against every
# end-to-end case, then at a console on a pseudo-terminal.  Installs mingw-w64
# and wine64 where they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS

missing=()
for package in mingw-w64 wine64; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --preset windows
cmake --build --preset windows

# Only Windows system DLLs: anything else would be missing on a bare Windows.
for program in ranvek ranvek-b ranvek-a ranvek-view; do
  imports=$(x86_64-w64-mingw32-objdump -p "build/windows/$program.exe" | awk '/DLL Name:/ {print $3}')
  echo "$program.exe imports: $(echo $imports)"
  for dll in $imports; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | shell32.dll | api-ms-win-*) ;;
      *) echo "wine: $program.exe imports $dll, which a bare Windows lacks"; exit 1 ;;
    esac
  done
done

# Wine's first start makes its prefix without questions: no display, no
# standard input, and the .NET and HTML engines that it would offer to install
# are switched off (WINEDLLOVERRIDES in the scripts).
python3 tests/e2e/run_wine.py --bin-dir build/windows </dev/null

status=0
python3 tests/pty/wine_console_test.py --bin-dir build/windows </dev/null || status=$?
case $status in
  0) ;;
  77) echo "wine console: SKIPPED (reason above)" ;;
  *) exit "$status" ;;
esac

# The Windows ZIP: the .exe programs, README, licence and a text for Windows
# users; the programs run from the unpacked ZIP.
cpack --preset windows
python3 tests/install/install_test.py --build-dir build/windows zip </dev/null
echo "wine: done in $((SECONDS - start)) s"
