#!/usr/bin/env bash
# Builds the Debian package from a fresh Release build in build/package (or from one that exists,
# see the usage below), has Debian's checker (lintian) and AppStream's validator judge it,
# installs it, checks what it put on the system (replay files known by their type included),
# starts the installed game under Xvfb (its window of its desktop entry's class, naming its
# process), ends it with Alt+F4, opens a replay file the way a file
# manager does, and removes the package again. Every process it starts is ended on the way out,
# also after a failure.
#
# Needs the Debian packages of `scripts/install-deps.sh package`: the build tools and libraries,
# dpkg-dev and file (for the package's Depends), lintian, appstream, desktop-file-utils, man-db,
# xvfb, xdotool, x11-utils (xprop), and shared-mime-info, xdg-utils, libfile-mimeinfo-perl and libglib2.0-bin for
# the replay file's type.
# Runs apt-get as root, through sudo when not root.
#
# Usage: scripts/check-package.sh [--from BUILD]
#   --from BUILD   package a Release build folder that already exists (CI's build of the release
#                  preset) instead of building afresh: its install settings are set for the
#                  package, and only what is out of date is built again.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build/package"
from=""
case "${1:-}" in
    "") ;;
    --from)
        [[ $# -eq 2 && -n $2 ]] || { echo "check-package: --from needs a build folder" >&2; exit 2; }
        from=$(cd "$2" 2>/dev/null && pwd) ||
            { echo "check-package: no build folder $2" >&2; exit 2; }
        build=$from
        ;;
    *)
        echo "usage: scripts/check-package.sh [--from BUILD]" >&2
        exit 2
        ;;
esac
package=passage-racer
executable=/usr/games/passage-racer
desktop_file=/usr/share/applications/passage-racer.desktop
replay_desktop_file=/usr/share/applications/passage-racer-replay.desktop
replay_type=application/x-passage-racer-replay
mime_package=/usr/share/mime/packages/passage-racer.xml
# A replay recorded by the game, from the runs the tests keep.
sample_replay="$repo/tests/replay/runs/idle-race-rival-level.rpl"
man_page=/usr/share/man/man6/passage-racer.6.gz
metainfo=/usr/share/metainfo/org.example.passage_racer.metainfo.xml
# Built with a maintainer of its own, to show that the publisher's setting reaches the package.
maintainer="Package Check <package-check@example.org>"
window_title=Untitled

# Bounds on every wait, in seconds.
game_time_limit=120   # the game is killed after this, whatever happens
window_wait=30        # for its window to appear
exit_wait=15          # for it to end after Alt+F4

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

checks=0
say() { printf '\n== %s\n' "$*"; }
pass() {
    checks=$((checks + 1))
    printf 'ok   %s\n' "$*"
}
fail() {
    printf 'FAIL %s\n' "$*" >&2
    exit 1
}

# What this script started or changed, undone by cleanup().
xvfb_pid=""
game_pid=""
package_installed=0
work=$(mktemp -d)

stop_process() {
    local pid=$1
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    if [[ -n $pid ]]; then
        wait "$pid" 2>/dev/null || true
    fi
}

# Ends the program in $window with Alt+F4 and requires it (process $game_pid) to exit with 0
# within $exit_wait seconds: WHAT names it in the lines, LOG is shown if it fails.
# No window manager runs here: the game itself takes Alt+F4 as its exit.
end_with_alt_f4() {
    local what=$1 log=$2 status=0
    xdotool windowfocus "$window"
    xdotool key alt+F4
    for _ in $(seq $((exit_wait * 10))); do
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$game_pid" 2>/dev/null; then
        fail "$what still runs ${exit_wait}s after Alt+F4"
    fi
    wait "$game_pid" || status=$?
    game_pid=""
    [[ $status -eq 0 ]] || { cat "$log" >&2; fail "$what exited with $status"; }
}

cleanup() {
    local status=$?
    trap - EXIT
    stop_process "$game_pid"
    stop_process "$xvfb_pid"
    if [[ $package_installed -eq 1 ]]; then
        say "removing the package"
        "${sudo[@]}" apt-get remove -y -q "$package" >"$work/remove.log" 2>&1 ||
            { cat "$work/remove.log" >&2; status=1; }
        if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            echo "FAIL $package is still installed" >&2
            status=1
        else
            echo "ok   $package removed"
        fi
        # shared-mime-info's trigger forgets the type again.
        if [[ -e /usr/share/mime/$replay_type.xml ]]; then
            echo "FAIL the shared MIME database still knows $replay_type" >&2
            status=1
        else
            echo "ok   the shared MIME database no longer knows $replay_type"
        fi
    fi
    rm -rf "$work"
    if [[ $status -eq 0 ]]; then
        printf '\nAll %d package checks passed.\n' "$checks"
    else
        printf '\nPackage check failed (exit %d).\n' "$status" >&2
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "tools"
for tool in cmake cpack dpkg-deb dpkg-shlibdeps file gzip apt-get lintian appstreamcli \
    desktop-file-validate man Xvfb xdotool xprop timeout update-mime-database xdg-mime xdg-open \
    mimetype gio; do
    command -v "$tool" >/dev/null || fail "$tool not found (see the package list at the top)"
done
pass "cmake, cpack, dpkg-deb, dpkg-shlibdeps, file, gzip, apt-get, lintian, appstreamcli, desktop-file-validate, man, Xvfb, xdotool, xprop, update-mime-database, xdg-mime, xdg-open, mimetype, gio"

if [[ -n $from ]]; then
    say "building the package in the Release build $from"
    grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$from/CMakeCache.txt" 2>/dev/null ||
        fail "$from is no configured Release build of the project"
    cmake "$from" -DRACER_BUILD_WINDOW=ON -DRACER_INSTALL_BINDIR=games \
        "-DRACER_PACKAGE_MAINTAINER=$maintainer" \
        >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure"; }
    rm -f "$build"/"$package"_*.deb
else
    say "building the package in a fresh Release build (build/package)"
    rm -rf "$build"
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRACER_BUILD_WINDOW=ON \
        -DRACER_BUILD_TESTS=OFF -DRACER_BUILD_BENCHMARKS=OFF -DRACER_BUILD_TOOLS=OFF \
        -DRACER_INSTALL_BINDIR=games "-DRACER_PACKAGE_MAINTAINER=$maintainer" \
        >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure"; }
fi
cmake --build "$build" -j "$(nproc)" >"$work/build.log" 2>&1 ||
    { tail -50 "$work/build.log" >&2; fail "build"; }
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$build"/"$package"_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one ${package}_*.deb in $build"
deb=${debs[0]}
pass "built $(basename "$deb")"

say "package control data (dpkg-deb -I)"
dpkg-deb -I "$deb" | sed 's/^/     /'
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == "$package" ]] || fail "Package is '$(field Package)'"
pass "Package: $package"
[[ $(field Section) == games ]] || fail "Section is '$(field Section)'"
pass "Section: games"
[[ $(field Maintainer) == "$maintainer" ]] || fail "Maintainer is '$(field Maintainer)'"
pass "Maintainer: $(field Maintainer)"
[[ -n $(field Description) ]] || fail "no Description"
pass "Description: $(field Description | head -1)"
depends=$(field Depends)
for library in 'libglut[0-9.]*' 'libglew[0-9.]*' 'libgl1|libopengl0' 'libsdl2-2\.0-0'; do
    grep -Eq "(^|, )($library)( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
pass "Depends names FreeGLUT, GLEW, GL and SDL2: $depends"

say "package contents (dpkg-deb -c)"
dpkg-deb -c "$deb" | sed 's/^/     /'
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ".$executable" ".$desktop_file" \
    ./usr/share/icons/hicolor/{32x32,64x64,256x256}/apps/passage-racer.png ".$man_page" \
    ".$metainfo" ./usr/share/doc/passage-racer/{copyright,changelog.Debian.gz} \
    ".$replay_desktop_file" ".$mime_package" \
    ./usr/share/icons/hicolor/{32x32,64x64,256x256}/mimetypes/application-x-passage-racer-replay.png; do
    grep -qxF "$path" <<<"$contents" || fail "package lacks $path"
    pass "contains $path"
done

say "Debian's checker (lintian) on the package"
# Errors and warnings fail the check. The second run shows, for the record, the informational tags
# and the package's own overrides (showing overrides changes lintian's exit code, so that run
# gives no verdict).
lintian_status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
lintian --display-info --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges' |
    sed 's/^/     /' || true
if [[ $lintian_status -ne 0 ]] || grep -q '^[EW]: ' "$work/lintian.log"; then
    cat "$work/lintian.log" >&2
    fail "lintian: errors or warnings (exit $lintian_status)"
fi
pass "lintian $(lintian --version | awk '{print $2}'): no errors, no warnings"

say "AppStream metadata (appstreamcli validate --no-net)"
dpkg-deb -x "$deb" "$work/unpacked"
appstreamcli validate --no-net "$work/unpacked$metainfo" >"$work/appstream.log" 2>&1 ||
    { sed 's/^/     /' "$work/appstream.log" >&2; fail "appstreamcli validate ${metainfo##*/}"; }
sed 's/^/     /' "$work/appstream.log"
pass "appstreamcli $(appstreamcli --version | awk '{print $NF}'): ${metainfo##*/} is valid"
awk '/<provides>/,/<\/provides>/' "$work/unpacked$metainfo" |
    grep -qF "<mediatype>$replay_type</mediatype>" ||
    fail "the AppStream metadata does not provide the media type $replay_type"
pass "AppStream metadata provides the media type $replay_type"

say "changelog and copyright"
changelog=$(gzip -dc "$work/unpacked/usr/share/doc/passage-racer/changelog.Debian.gz")
[[ $(head -1 <<<"$changelog") == "passage-racer ($(field Version)) "* ]] ||
    fail "the changelog's first entry is not for version $(field Version)"
grep -qF -- " -- $maintainer  " <<<"$changelog" || fail "the changelog is not signed by $maintainer"
pass "changelog.Debian.gz: version $(field Version), signed by the maintainer"
copyright=$work/unpacked/usr/share/doc/passage-racer/copyright
grep -q '^Files: platform/shared/Font8x8.cpp$' "$copyright" &&
    grep -q '^License: CC-BY-SA-4.0$' "$copyright" || fail "the copyright file lacks the font's licence"
pass "copyright names the font's licence, CC BY-SA 4.0"
# The game's own code: the paragraph for every file names the MIT (Expat) licence, as LICENSE does.
awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print; exit }' "$copyright" |
    grep -qx 'License: Expat' || fail "the copyright file does not put the game's code under Expat"
grep -qF '<project_license>MIT</project_license>' "$work/unpacked$metainfo" ||
    fail "the AppStream metadata does not name the MIT licence"
pass "copyright and AppStream metadata name the game's licence, MIT (Expat)"

say "installing the package (apt-get install ./$(basename "$deb"))"
package_installed=1
(cd "$build" && "${sudo[@]}" apt-get install -y -q "./$(basename "$deb")") \
    >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install"; }
dpkg-query -W -f='${Status}' "$package" | grep -q 'ok installed' || fail "$package not installed"
pass "$package $(dpkg-query -W -f='${Version}' "$package") installed"

say "installed files"
[[ -x $executable ]] || fail "$executable is missing or not executable"
[[ $(dpkg -S "$executable" 2>/dev/null | cut -d: -f1) == "$package" ]] ||
    fail "$executable does not belong to $package"
pass "$executable is executable and belongs to $package"

for entry_file in "$desktop_file" "$replay_desktop_file"; do
    [[ -f $entry_file ]] || fail "$entry_file is missing"
    desktop-file-validate "$entry_file" >"$work/desktop.log" 2>&1 ||
        { cat "$work/desktop.log" >&2; fail "desktop-file-validate $entry_file"; }
    if [[ -s $work/desktop.log ]]; then
        cat "$work/desktop.log" >&2
        fail "desktop-file-validate has findings for $entry_file"
    fi
    pass "desktop-file-validate $entry_file: no findings"
done
for entry in 'Name=Passage Racer' 'Exec=passage-racer' 'Icon=passage-racer' 'Categories=Game;'; do
    grep -qxF "$entry" "$desktop_file" || fail "$desktop_file lacks '$entry'"
done
pass "desktop entry: Name, Exec, Icon, Categories=Game;"
for entry in 'Exec=passage-racer --replay %f' "MimeType=$replay_type;" 'NoDisplay=true'; do
    grep -qxF "$entry" "$replay_desktop_file" || fail "$replay_desktop_file lacks '$entry'"
done
pass "replay files' entry: Exec=passage-racer --replay %f, MimeType=$replay_type;, kept out of the menu"

# Width and height sit big-endian in bytes 16..23 of a PNG, after the signature and IHDR header.
png_size() {
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
for icon_size in {32,64,256}:{apps/passage-racer,mimetypes/application-x-passage-racer-replay}; do
    size=${icon_size%%:*}
    icon=/usr/share/icons/hicolor/${size}x${size}/${icon_size#*:}.png
    [[ -f $icon ]] || fail "$icon is missing"
    [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
        fail "$icon is not a PNG"
    [[ $(png_size "$icon") == "${size}x${size}" ]] || fail "$icon is $(png_size "$icon")"
    pass "$icon: PNG ${size}x${size}"
done

[[ -f $man_page ]] || fail "$man_page is missing"
warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null || echo "man failed")
[[ -z $warnings ]] || { echo "$warnings" >&2; fail "man --warnings -l $man_page"; }
pass "man --warnings -l $man_page: renders with no warnings"
[[ $(man -w 6 passage-racer 2>/dev/null) == "$man_page" ]] || fail "man -w 6 passage-racer"
pass "man -w 6 passage-racer finds $man_page"
man_text=$(MANWIDTH=80 man -l "$man_page" 2>/dev/null)
for phrase in 'Alt+Enter' 'Alt+F4' 'Ctrl+Break' 'Pause' '-display' '-geometry'; do
    grep -qF -- "$phrase" <<<"$man_text" || fail "the manual page does not mention $phrase"
done
pass "the manual page names Alt+Enter, Pause, Alt+F4, Ctrl+Break, -display, -geometry"

say "the replay file's type"
# shared-mime-info's trigger rebuilt the database from the package's definition.
[[ -f /usr/share/mime/${replay_type}.xml ]] ||
    fail "the shared MIME database has no $replay_type (update-mime-database did not run?)"
pass "the shared MIME database knows $replay_type"
# xdg-mime and xdg-open as outside any desktop, with a home of their own, so that neither the
# caller's desktop nor their own file associations take part.
mkdir -p "$work/home" "$work/files"
plain_env=(env -i "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games" "HOME=$work/home")
cp "$sample_replay" "$work/files/idle race.rpl"
cp "$sample_replay" "$work/files/renamed"
sed '1s/ 1$/ 2/' "$sample_replay" >"$work/files/newer-version"
printf 'a line of text\n' >"$work/files/text"
# Name: by its glob; file: by its first line (the header's words, whatever the version).
for case in "idle race.rpl:$replay_type" "renamed:$replay_type" "newer-version:$replay_type" \
    "text:text/plain"; do
    name=${case%%:*}
    expected=${case#*:}
    found=$("${plain_env[@]}" xdg-mime query filetype "$work/files/$name")
    [[ $found == "$expected" ]] || fail "xdg-mime query filetype '$name' gives '$found', not $expected"
    pass "xdg-mime query filetype '$name': $found"
done
found=$("${plain_env[@]}" gio info -a standard::content-type "$work/files/renamed" | awk '/content-type:/ {print $2}')
[[ $found == "$replay_type" ]] || fail "gio info gives '$found' for a replay without its .rpl"
pass "gio info (file managers built on GLib): a replay without its .rpl is $found"
for query in "xdg-mime query default $replay_type" "gio mime $replay_type"; do
    found=$("${plain_env[@]}" $query 2>&1)
    grep -qF "${replay_desktop_file##*/}" <<<"$found" || fail "$query: $found"
    pass "$query: ${replay_desktop_file##*/}"
done

say "running the installed game under Xvfb"
# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb named no display"
DISPLAY=":$(tr -d '\n' <"$work/display")"
export DISPLAY
pass "Xvfb on $DISPLAY"

timeout -k 5 "$game_time_limit" "$executable" >"$work/game.log" 2>&1 &
game_pid=$!
window=""
for _ in $(seq $((window_wait * 5))); do
    window=$(xdotool search --name "^${window_title}\$" 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    kill -0 "$game_pid" 2>/dev/null || { cat "$work/game.log" >&2; fail "the game ended early"; }
    sleep 0.2
done
[[ -n $window ]] || { cat "$work/game.log" >&2; fail "no window titled '$window_title'"; }
pass "window $window titled '$(xdotool getwindowname "$window")'"

# Docks and window managers match the window with its desktop entry, and so its icon, by its class,
# and with its process by the id it names.
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
window_class=$(xprop -id "$window" WM_CLASS 2>/dev/null || true)
[[ -n $entry_class && $window_class == *"\"$entry_class\""* ]] ||
    fail "the window's class ($window_class) is not its desktop entry's StartupWMClass ($entry_class)"
window_pid=$(xprop -id "$window" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
[[ -n $window_pid && $(cat "/proc/$window_pid/comm" 2>/dev/null) == passage-racer ]] ||
    fail "the window names no process of the game as its own (_NET_WM_PID: '$window_pid')"
pass "the window's class is its desktop entry's StartupWMClass ($entry_class), and it names its process ($window_pid)"

end_with_alt_f4 "the game" "$work/game.log"
pass "Alt+F4 ended the game with exit code 0"

say "opening a replay file as a file manager does (xdg-open)"
# xdg-open outside a desktop looks the file's type up, takes the type's default entry and runs
# its Exec line with the file, and waits for the program.
replay_file="$work/files/idle race.rpl"
timeout -k 5 "$game_time_limit" "${plain_env[@]}" "DISPLAY=$DISPLAY" xdg-open "$replay_file" \
    >"$work/open.log" 2>&1 &
game_pid=$!
# The game somewhere below timeout, env and xdg-open's shell.
find_game() {
    local pid child
    local -a pending=("$game_pid")
    while [[ ${#pending[@]} -gt 0 ]]; do
        pid=${pending[0]}
        pending=("${pending[@]:1}")
        for child in $(pgrep -P "$pid" || true); do
            if [[ $(readlink "/proc/$child/exe" 2>/dev/null) == "$executable" ]]; then
                echo "$child"
                return
            fi
            pending+=("$child")
        done
    done
}
replay_pid=""
window=""
for _ in $(seq $((window_wait * 5))); do
    [[ -n $replay_pid ]] || replay_pid=$(find_game)
    if [[ -n $replay_pid ]]; then
        # The window of the first game is gone, and the game names no pid or class on its
        # window: the one named window is the replay's, whatever its title says.
        window=$(xdotool search --name . 2>/dev/null | head -1 || true)
        [[ -n $window ]] && break
    fi
    kill -0 "$game_pid" 2>/dev/null || { cat "$work/open.log" >&2; fail "xdg-open ended early"; }
    sleep 0.2
done
[[ -n $replay_pid ]] || { cat "$work/open.log" >&2; fail "xdg-open started no $executable"; }
[[ -n $window ]] || { cat "$work/open.log" >&2; fail "the game xdg-open started shows no window"; }
mapfile -d '' arguments <"/proc/$replay_pid/cmdline"
[[ ${#arguments[@]} -eq 3 && ${arguments[1]} == --replay && ${arguments[2]} == "$replay_file" ]] ||
    fail "xdg-open ran: ${arguments[*]}"
pass "xdg-open ran ${arguments[0]} --replay '${arguments[2]##*/}', window $window"

end_with_alt_f4 "the replay" "$work/open.log"
pass "Alt+F4 ended the replay, and xdg-open with it, with exit code 0"
