#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the demo data folder.
set -euo pipefail
cd "$(dirname "$0")"
tools/build.sh --target fondral
data=${FO_DATA_DIR:-$PWD/demo-data}
mkdir -p "$data"
exec build/src/fondral "/CH:$data" "$@"
