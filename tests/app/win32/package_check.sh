#!/usr/bin/env bash
# package_check.sh zip BUILD OBJDUMP
#   Makes the Windows zip of the build with CPack and checks it as a reader meets it: named
#   pagewick-<version>-win32.zip, holding pagewick.exe and 使用说明.txt side by side at its top
#   and nothing else; the notes in UTF-8 with a byte-order mark and CRLF line ends (what Notepad
#   reads right in every version), telling about code page 936; the program a 32-bit GUI program
#   that imports only libraries every Windows keeps in its system folder as known DLLs (never
#   loaded from the program's own folder).
# package_check.sh run DRIVER
#   Unpacks the zip named in PAGEWICK_DEMO_PACKAGE (the same package, built with its sites
#   pointed at the demo sites) into a fresh folder and lets the end-to-end driver run one search
#   of each button with the pagewick.exe found there: each book must be saved beside it. Exit
#   code 77 (skipped) without PAGEWICK_DEMO_PACKAGE.
set -euo pipefail
mode=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package_check: $*" >&2
  exit 1
}

if [ "$mode" = run ]; then
  zip=${PAGEWICK_DEMO_PACKAGE:-}
  driver=$2
  if [ -z "$zip" ]; then
    echo "skipped: PAGEWICK_DEMO_PACKAGE names the zip built for the demo sites"
    exit 77
  fi
  [ -f "$zip" ] || fail "no $zip"
  # A folder of the reader's own on drive C: of the Wine prefix.
  base=${WINEPREFIX:+$WINEPREFIX/drive_c}
  folder=$(mktemp -d "${base:-$work}/unpacked-XXXXXX")
  trap 'rm -rf "$work" "$folder"' EXIT
  cmake -E chdir "$folder" cmake -E tar xf "$zip" || fail "cannot unpack $zip"
  [ -f "$folder/pagewick.exe" ] || fail "no pagewick.exe in $zip"
  wine "$driver" "$folder/pagewick.exe"
  exit $?
fi

[ "$mode" = zip ] || fail "unknown mode $mode"
build=$2
objdump=$3
export LC_ALL=C.UTF-8  # objdump's words untranslated
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null) || fail "cpack failed"
zip="$work/out/pagewick-$version-win32.zip"
[ -f "$zip" ] || fail "no $(basename "$zip"); made: $(ls "$work/out")"

mkdir "$work/unpacked"
cmake -E chdir "$work/unpacked" cmake -E tar xf "$zip" || fail "cannot unpack the zip"
held=$(cd "$work/unpacked" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$held" = "./pagewick.exe ./使用说明.txt " ] || fail "the zip holds: $held"

notes="$work/unpacked/使用说明.txt"
[ "$(head -c 3 "$notes" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "使用说明.txt has no UTF-8 byte-order mark"
iconv -f UTF-8 -t UTF-8 "$notes" >/dev/null || fail "使用说明.txt is not UTF-8"
lines=$(tr -cd '\n' <"$notes" | wc -c)
crlf=$(grep -c $'\r$' "$notes" || true)
if [ "$lines" -eq 0 ] || [ "$crlf" -ne "$lines" ]; then
  fail "使用说明.txt: $crlf of $lines lines end in CRLF"
fi
for words in pagewick.exe 936 下载失败，请检查后重试！; do
  grep -qF "$words" "$notes" || fail "使用说明.txt does not mention $words"
done

program="$work/unpacked/pagewick.exe"
headers=$("$objdump" -f -p "$program")
[[ $headers == *"file format pei-i386"* ]] || fail "pagewick.exe is no 32-bit program"
[[ $headers == *"(Windows GUI)"* ]] || fail "pagewick.exe is no GUI program"
known=" advapi32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll "
while read -r library; do
  [[ $known == *" ${library,,} "* ]] || fail "pagewick.exe imports $library, which is no known system DLL"
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
echo "package_check: $(basename "$zip") holds pagewick.exe and 使用说明.txt as they should be"
