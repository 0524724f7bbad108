#!/usr/bin/env bash
# Fails when a C++ source is not formatted as .clang-format says. Lists the files with find, not
# git, so that a tree unpacked from a source archive is checked the same way as a clone.
set -euo pipefail
cd "$(dirname "$0")/.."
find . \( -path ./build -o -path ./.git -o -path ./.cache \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror
