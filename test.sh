#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
tools/build.sh
cd "${FO_BUILD_DIR:-build}"
# Twice as many jobs as cores: the tests wait on child processes, locks and flushes about half of
# their time.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(( $(nproc) * 2 ))" "$@"
