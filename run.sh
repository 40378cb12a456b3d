#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the demo data folder.
set -euo pipefail
cd "$(dirname "$0")"
tools/build.sh --target fondral --target fondral-mkdata --target fondral-etebacsim
data=${FO_DATA_DIR:-$PWD/demo-data}
# The demo's computer identity lives beside its data unless one is set up already.
export FO_MACHINE_DIR=${FO_MACHINE_DIR:-$data/.poste}
[ -e "$data/Vestrel.mdb" ] || build/tools/mkdata/fondral-mkdata --demo --machine "$FO_MACHINE_DIR" DEMO "$data"
# The demo sends its bank files to the simulator of the bank communication program.
build/tools/etebacsim/fondral-etebacsim --configure "$data/Vestrel.ini"
exec build/src/fondral "/CH:$data" "$@"
