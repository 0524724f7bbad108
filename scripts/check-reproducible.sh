#!/usr/bin/env bash
# Checks that the packages are reproducible: builds the Debian package (preset release) and the
# Windows zip (preset windows) twice from the checked-out sources, in two fresh build folders of
# different names and one round after the other, so at different times, and compares the two of
# each byte for byte. Every time stamp comes from the last commit (cmake/package-time.cmake), so
# nothing else may differ. Fails when a pair differs, and then says where (with diffoscope when
# it is installed). The build folders stay under build/reproducible/ for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

bash scripts/install-deps.sh
bash scripts/install-windows-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ -z "$(git status --porcelain 2>/dev/null)" ] ||
  echo "check-reproducible: the sources differ from the last commit; both rounds build them as they are"

root=build/reproducible
rm -rf "$root"
folders=(first "the-second-build-folder")
for folder in "${folders[@]}"; do
  [ "$folder" = "${folders[0]}" ] || sleep 2 # a later time stamp, even in a zip's 2-second steps
  for preset in release windows; do
    echo "== $folder: $preset"
    cmake --preset "$preset" -B "$root/$folder/$preset" -DPAGEWICK_BUILD_TESTS=OFF >/dev/null
    cmake --build "$root/$folder/$preset" -j "$jobs" --target package >/dev/null
  done
done

# Lists the files of a package and where the two builds part.
explain() {
  if command -v diffoscope >/dev/null 2>&1; then
    diffoscope "$1" "$2" | head -60 || true
  else
    cmp "$1" "$2" | head -1 || true
  fi
}

status=0
for preset in release windows; do
  for package in "$root/${folders[0]}/$preset"/*.deb "$root/${folders[0]}/$preset"/*-win32.zip; do
    [ -f "$package" ] || continue
    name=$(basename "$package")
    other="$root/${folders[1]}/$preset/$name"
    if [ ! -f "$other" ]; then
      echo "check-reproducible: $name was made only once" >&2
      status=1
    elif cmp -s "$package" "$other"; then
      echo "check-reproducible: $name is the same both times ($(sha256sum <"$package" | cut -c1-16))"
    else
      echo "check-reproducible: $name differs between the two builds:" >&2
      explain "$package" "$other" >&2
      status=1
    fi
  done
done
count=$(find "$root/${folders[0]}" -maxdepth 2 \( -name '*.deb' -o -name '*-win32.zip' \) | wc -l)
[ "$count" -eq 2 ] || { echo "check-reproducible: expected a .deb and a zip, found $count packages" >&2; status=1; }
echo "== check-reproducible: done in $(($(date +%s) - started)) s"
exit "$status"
