#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the main program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
BUILD=${QUORVANE_RUN_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
if [ -x "$BUILD/server/quorvane.server" ]; then
  exec "$BUILD/server/quorvane.server" -debug "$@"
fi
echo "The server program is not part of this build yet. Built:"
find "$BUILD" -maxdepth 3 -type f \( -name 'quorvane.*' -o -name 'bench.*' -o -name '*.a' -o -name '*.so' \) \
  -not -path '*/CMakeFiles/*' -not -name '*.cmake' | sort | sed 's/^/  /'
