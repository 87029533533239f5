#!/usr/bin/env bash
# play.sh [PLAYER [SWITCHES...]]: runs the default game (bin/Data/demo.asc) with the player (bin/MorvekPlayer
# without one) on this checkout's resources, adding the switches given.
#
# With a display the game opens a window and plays until it is closed. Without one (DISPLAY unset or empty) it
# runs windowed at 640x480 on a private virtual display for a fixed number of frames (MORVEK_PLAY_FRAMES, 30
# by default), saves a screenshot of the last frame to a fresh temporary PNG file and prints that file's path
# as the last line. With -headless among the switches nothing is drawn and no display is needed. The exit
# status is the player's.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
player="$root/bin/MorvekPlayer"
if [ $# -gt 0 ]; then
    [ -n "$1" ] && player="$1"
    shift
fi
# The player may live elsewhere (a sanitizer build's tree): the resources are this checkout's.
common=(-pp "$root/bin")

headless=0
for switch in "$@"; do
    [ "${switch,,}" = "-headless" ] && headless=1
done

if [ "$headless" = 1 ]; then
    exec "$player" "${common[@]}" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
    exec "$player" "${common[@]}" -w -s -x 1024 -y 768 "$@"
fi

frames="${MORVEK_PLAY_FRAMES:-30}"
xvfb_pid=""
player_pid=""
workdir="$(mktemp -d "${TMPDIR:-/tmp}/morvek-play-XXXXXX")" || exit 1

cleanup() {
    # Only what this script started, by its own pid.
    if [ -n "$player_pid" ]; then
        kill "$player_pid" 2>/dev/null
        wait "$player_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server writes its display number to the descriptor once it accepts connections. It (and the player
# below) dies with this script, even when the script is killed.
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset +extension GLX \
    3>"$workdir/display" >"$workdir/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
display=""
for ((i = 0; i < 600; ++i)); do
    if grep -q '^[0-9][0-9]*$' "$workdir/display" 2>/dev/null; then
        display=":$(head -n 1 "$workdir/display")"
        break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$display" ]; then
    echo "play.sh: the virtual display (Xvfb) did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi

shot="$(mktemp "${TMPDIR:-/tmp}/morvek-shot-XXXXXX.png")" || exit 1
DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
    MORVEK_NO_DIALOG=1 WAYLAND_DISPLAY= \
    setpriv --pdeathsig KILL "$player" "${common[@]}" -w -x 640 -y 480 -nolimit "$@" \
    -screenshot "$shot" -frames "$frames" &
player_pid=$!
wait "$player_pid"
status=$?
player_pid=""

if [ "$status" -ne 0 ]; then
    rm -f "$shot"
    exit "$status"
fi
if [ ! -s "$shot" ]; then
    echo "play.sh: the game saved no screenshot" >&2
    rm -f "$shot"
    exit 1
fi
echo "$shot"
