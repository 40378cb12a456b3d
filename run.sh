#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the demo data folder.
set -euo pipefail
cd "$(dirname "$0")"
tools/build.sh --target fondral --target fondral-mkdata --target fondral-etebacsim
# The programs just built, in the folder tools/build.sh built them in.
out=${FO_BUILD_DIR:-build}
data=${FO_DATA_DIR:-$PWD/demo-data}
# The demo's computer identity lives beside its data unless one is set up already.
export FO_MACHINE_DIR=${FO_MACHINE_DIR:-$data/.poste}
[ -e "$data/Vestrel.mdb" ] || "$out/tools/mkdata/fondral-mkdata" --demo --machine "$FO_MACHINE_DIR" DEMO "$data"
# The demo sends its bank files to the simulator of the bank communication program.
"$out/tools/etebacsim/fondral-etebacsim" --configure "$data/Vestrel.ini"
exec "$out/src/fondral" "/CH:$data" "$@"
