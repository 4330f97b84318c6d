#!/usr/bin/env bash
# End to end: the real nobelune in its own X server (Xvfb) under a window
# manager (openbox), driven with xdotool like a user would.
#
#   window_e2e.sh NOBELUNE PI_PROGRAM [SCREENSHOT.png]
#
# 1. Choose "   10000" in the selector, click 計算: the completion box "円周率"
#    appears and pi.dat holds the digits that PI_PROGRAM prints. With a third
#    argument the window is captured there after the box is closed.
# 2. Click 終了: the program ends with status 1.
# 3. Start it again and close the window through the window manager (Alt+F4):
#    status 0.
#
# Needs no display and no standard input; every wait has a time limit, and
# everything it started is stopped and removed at the end.
set -euo pipefail
source "$(dirname "$0")/x_session.sh"

nobelune=$(realpath "$1")
pi_program=$2
screenshot=${3:+$(realpath -m "$3")}

begin_session nobelune-e2e

failure_picture=nobelune-e2e-failure.png

# A private X server on a free display, and the window manager.
start_x_server "$work"
unset QT_QPA_PLATFORM SESSION_MANAGER
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
    || fail "openbox did not take the screen: $(cat "$work/openbox.log")"

# Under AddressSanitizer: libxkbcommon-x11, which Qt's X11 support uses,
# hands strndup a buffer without a NUL after the length it gives, which the
# strict string checks report although strndup reads no further.
if [[ -n ${ASAN_OPTIONS:-} ]]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi

start_nobelune() {
    start_window_program "$1" 30 "$nobelune"
    # The client area is the designed one, whatever frame openbox draws.
    local geometry
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
    [[ $geometry == 571x453 ]] || fail "client area is $geometry, not 571x453"
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
}

# --- 1. A 10,000-digit run --------------------------------------------------

run1="$work/run1"
start_nobelune "$run1"

# Open the selector's list with its arrow and choose the first item, which
# the list shows right under the selector (items 12 pixels high).
click_at 537 42
popup_shown() { xdotool search --onlyvisible --pid "$nobelune_pid" '' 2>/dev/null | grep -qv "^$window\$"; }
wait_for 10 popup_shown || fail "the selector's list did not open"
sleep 0.3
click_at 490 59
sleep 0.3
click_at 500 108 # 計算

box=$(window_named 円周率 300) || fail "no completion box 円周率 after the run"
xdotool getwindowname "$box" | grep -qx 円周率 || fail "box caption"
kill -0 "$nobelune_pid" 2>/dev/null || fail "nobelune ended during the run"

expect_pi_dat_of_10000 "$run1" "$pi_program"
[[ -f $run1/pi.log && -f $run1/kiroku.dat ]] || fail "pi.log or kiroku.dat missing"

# Close the box with its OK button (Return), as the user would.
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^円周率\$'" || fail "the box did not close"

if [[ -n $screenshot ]]; then
    # A click on the bare form makes the window the active one again.
    click_at 10 440
    sleep 0.5
    mkdir -p "$(dirname "$screenshot")"
    # The window with the frame openbox gives it.
    import -window "$window" -frame "$screenshot" 2>/dev/null || import -window root "$screenshot"
    echo "screenshot: $screenshot"
fi

# --- 2. 終了 ends the program with status 1 ---------------------------------

click_at 500 252
wait_for_exit "$nobelune_pid" 20 || fail "nobelune did not end after 終了"
[[ $exit_status == 1 ]] || fail "終了 gave status $exit_status, not 1"
[[ ! -s $run1/stderr.log ]] || echo "note: nobelune wrote to stderr: $(cat "$run1/stderr.log")" >&2

# --- 3. Closing the window ends it with status 0 ----------------------------

start_nobelune "$work/run2"
xdotool key --clearmodifiers alt+F4
wait_for_exit "$nobelune_pid" 20 || fail "nobelune did not end when its window was closed"
[[ $exit_status == 0 ]] || fail "closing the window gave status $exit_status, not 0"
[[ ! -s $work/run2/stderr.log ]] || echo "note: nobelune wrote to stderr: $(cat "$work/run2/stderr.log")" >&2

echo "PASS: 10,000-digit run, 終了 -> 1, window closed -> 0"
