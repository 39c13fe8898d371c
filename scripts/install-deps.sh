#!/usr/bin/env bash
# Installs the Debian packages that a task needs, and only those that are missing.
#
#   scripts/install-deps.sh build      compiler, CMake, ccache, FreeGLUT, GLEW, OpenGL, X11
#                                      headers, SDL2 (game pads only)
#   scripts/install-deps.sh test       build + GoogleTest, Google Benchmark, Xvfb, XTest, a WM
#   scripts/install-deps.sh fuzz       clang with its sanitizer and fuzzer runtimes
#   scripts/install-deps.sh package    what building and checking the Debian package needs
#   scripts/install-deps.sh tools      what the generators in tools/ need
#   scripts/install-deps.sh lint       clang-format, for the formatting check
#   scripts/install-deps.sh web        Emscripten, and Chromium with a DevTools client for the page's tests
#
# Several tasks may be named at once. Works as root or through sudo.
set -euo pipefail

build_packages=(build-essential cmake pkg-config ccache freeglut3-dev libglew-dev libgl-dev
    libglu1-mesa-dev libx11-dev libgl1-mesa-dri libsdl2-dev)
test_packages=("${build_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev xvfb
    libxtst-dev x11-utils openbox xauth shared-mime-info libglib2.0-bin libfile-mimeinfo-perl)
fuzz_packages=(clang libclang-rt-14-dev)
package_packages=("${build_packages[@]}" dpkg-dev file lintian appstream desktop-file-utils man-db xvfb xdotool
    x11-utils shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin)
tools_packages=("${build_packages[@]}" libfreetype-dev fonts-pc-extra libpng-dev)
lint_packages=(clang-format git)
# Debian's emscripten brings its own node and its prebuilt system libraries; the page's tests
# drive Debian's chromium from Debian's python3 with python3-websocket.
web_packages=(cmake emscripten chromium python3 python3-websocket)

if [[ $# -eq 0 ]]; then
    set -- build
fi

wanted=()
for task in "$@"; do
    case "$task" in
        build) wanted+=("${build_packages[@]}") ;;
        test) wanted+=("${test_packages[@]}") ;;
        fuzz) wanted+=("${fuzz_packages[@]}") ;;
        package) wanted+=("${package_packages[@]}") ;;
        tools) wanted+=("${tools_packages[@]}") ;;
        lint) wanted+=("${lint_packages[@]}") ;;
        web) wanted+=("${web_packages[@]}") ;;
        *) echo "install-deps: unknown task '$task' (build, test, fuzz, package, tools, lint, web)" >&2; exit 2 ;;
    esac
done

missing=()
declare -A seen=()
for package in "${wanted[@]}"; do
    [[ -n "${seen[$package]:-}" ]] && continue
    seen[$package]=1
    if ! dpkg -s "$package" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing+=("$package")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: all ${#seen[@]} packages for '$*' are installed"
    exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "install-deps: missing ${missing[*]}, and neither root nor sudo is available" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"

# A package's set-up can rewrite a font folder after fontconfig has cached it (xfonts-base does so
# when it is set up after fontconfig); the first program to load fonts then rebuilds the stale
# caches while it starts, and a window manager doing so leaves new windows unmapped for seconds.
# Without -f, fc-cache rebuilds only the caches that are older than their folders.
if command -v fc-cache >/dev/null; then
    echo "install-deps: refreshing stale font caches (fc-cache -s)"
    "${as_root[@]}" fc-cache -s
fi
