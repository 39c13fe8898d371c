#!/usr/bin/env bash
# The two ways into the project, each from a fresh machine and safe to repeat:
#
#   scripts/dev.sh play    install what is missing, build, start the game
#   scripts/dev.sh test    install what is missing, build, run every test
#   scripts/dev.sh web     install what is missing, build the page, serve it on this machine
#   scripts/dev.sh web-figures   the page's sizes, first and repeat visits, latency and pace
#                                beside the desktop's
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
    play)
        shift
        bash scripts/install-deps.sh build
        cmake --preset default -DRACER_BUILD_TESTS=OFF -DRACER_BUILD_BENCHMARKS=OFF
        cmake --build --preset default -j "$jobs" --target passage-racer
        exec build/default/app/desktop/passage-racer "$@"
        ;;
    test)
        bash scripts/install-deps.sh test web
        # The page first: the desktop build's web tests drive it in a browser.
        cmake --preset web
        cmake --build --preset web -j "$jobs"
        cmake --preset default -DRACER_BUILD_TESTS=ON -DRACER_BUILD_BENCHMARKS=ON
        cmake --build --preset default -j "$jobs"
        ctest --preset default -j "$jobs"
        ;;
    web)
        shift
        bash scripts/install-deps.sh web
        cmake --preset web
        cmake --build --preset web -j "$jobs"
        echo "Open the address below in a browser; Ctrl+C stops the server."
        exec python3 scripts/serve-web.py build/web/page --port "${1:-8000}"
        ;;
    web-figures)
        bash scripts/install-deps.sh test web
        cmake --preset web
        cmake --build --preset web -j "$jobs"
        cmake --preset default -DRACER_BUILD_BENCHMARKS=ON
        cmake --build --preset default -j "$jobs" --target racer_bench
        cmake --build --preset default -j "$jobs" --target web_expected_frames
        exec /usr/bin/python3 tests/web/web_figures.py build/web/page build/default/bench/racer_bench \
            build/default/tests/web/web_expected_frames
        ;;
    *)
        echo "usage: scripts/dev.sh play|test|web|web-figures" >&2
        exit 2
        ;;
esac
