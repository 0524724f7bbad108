#!/usr/bin/env bash
# The format check runs on a tree without git: only the tools it needs are on the path.
set -euo pipefail
source_dir=$1
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
for tool in bash env dirname find xargs clang-format; do
  ln -s "$(command -v "$tool")" "$tools/$tool"
done
PATH=$tools bash "$source_dir/scripts/check-format.sh"
