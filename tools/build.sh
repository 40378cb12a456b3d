#!/usr/bin/env bash
# Configures and builds into build/ (or $FO_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/tools/deps.sh"
dir=${FO_BUILD_DIR:-build}
[ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$dir" "$@"
