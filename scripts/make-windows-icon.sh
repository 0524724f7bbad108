#!/usr/bin/env bash
# Writes the Windows program's icon, app/win32/pagewick.ico, from the one drawing of the icon
# (app/qt/icon.cpp) at 16, 32, 48 and 256 pixels. The Windows build has no Qt to draw it, so the
# file is committed; run this after changing the drawing (a test in the dev suite compares the
# two).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target pagewick_make_icon
build/dev/app/qt/pagewick_make_icon --ico app/win32/pagewick.ico
echo "make-windows-icon: wrote app/win32/pagewick.ico"
