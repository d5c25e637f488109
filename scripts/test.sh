#!/usr/bin/env bash
# Builds both programs, the fixtures and the test programs, then runs every
# test inside a fresh Wine machine of this run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset release
cmake --build --preset release
ctest --preset release
