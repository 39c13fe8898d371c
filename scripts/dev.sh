#!/usr/bin/env bash
# The two ways into the project, each from a fresh machine and safe to repeat:
#
#   scripts/dev.sh play    install what is missing, build, start the game
#   scripts/dev.sh test    install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
    play)
        shift
        bash scripts/install-deps.sh build
        cmake --preset default -DRACER_BUILD_TESTS=OFF -DRACER_BUILD_BENCHMARKS=OFF
        cmake --build --preset default -j "$jobs" --target passage-racer
        exec build/default/app/passage-racer "$@"
        ;;
    test)
        bash scripts/install-deps.sh test
        cmake --preset default -DRACER_BUILD_TESTS=ON -DRACER_BUILD_BENCHMARKS=ON
        cmake --build --preset default -j "$jobs"
        ctest --preset default -j "$jobs"
        ;;
    *)
        echo "usage: scripts/dev.sh play|test" >&2
        exit 2
        ;;
esac
