#!/usr/bin/env bash
# End to end on Windows: the real nobelune.exe under Wine in its own X server
# (Xvfb), driven with xdotool like a user would.
#
#   window_e2e_wine.sh WINE_RUN PREFIX WINE64 NOBELUNE.exe PI_PROGRAM [SCREENSHOT.png]
#
# WINE_RUN PREFIX WINE64 is the build's way of starting a Windows program
# (tests/wine/wine-run, the build folder's prefix, the Wine loader).
#
# 1. The window: client area 571 x 453 at 227, 279 (Wine draws no frame
#    without a window manager, so its X window is the client area of a
#    579 x 480 window at 223, 256 with the classic 4-pixel frame).
# 2. 計算 with nothing selected: the warning box 円周率, and kiroku.dat holds
#    ten lines of -1.
# 3. "   10000" chosen, 計算: the completion box 円周率, the display's five
#    lines, pi.dat holds the digits PI_PROGRAM prints, no pai.dat is left.
#    With a sixth argument the window is captured there.
# 4. 記録: ten lines, the first with the run's time.
# 5. 終了 ends the program with status 1; started again, Tab, Shift+Tab,
#    Enter and Space work the buttons, arrow keys in the display stay there,
#    and closing the window (Alt+F4) ends it with status 0; started a third
#    time, arrow keys move the focus between the buttons.
#
# The display's text is read through the clipboard (Ctrl+A, Ctrl+C, xclip).
# Needs no display and no standard input; every wait has a time limit, and
# everything it started is stopped at the end.
set -euo pipefail
source "$(dirname "$0")/../window/x_session.sh"

wine_run=$(realpath "$1")
prefix=$2
wine64=$3
nobelune=$(realpath "$4")
pi_program=$5
screenshot=${6:+$(realpath -m "$6")}

begin_session nobelune-e2e-wine

failure_picture=nobelune-e2e-wine-failure.png

start_x_server "$work"

start_nobelune() {
    # The first start in a new prefix creates it (15-20 s).
    start_window_program "$1" 90 "$wine_run" "$prefix" "$wine64" "$nobelune"
    local geometry
    geometry=$(xdotool getwindowgeometry "$window")
    [[ $geometry == *"Position: 227,279"* && $geometry == *"Geometry: 571x453"* ]] \
        || fail "client area is not 571x453 at 227,279: $geometry"
}

# Closes the box $1 with its OK button (Return) and waits until it is gone.
close_box() {
    keys_to "$1" Return
    wait_for 10 sh -c "! xdotool search --onlyvisible --name '^円周率\$'" || fail "the box did not close"
}

# The lines of the result display: all of its text through the clipboard.
display_lines() {
    printf '' | xclip -selection clipboard -i
    click_at 200 200
    keys_to "$window" ctrl+a ctrl+c
    sleep 0.5
    xclip -selection clipboard -o 2>/dev/null | tr -d '\r'
}

# --- 1. The window, 2. no selection ------------------------------------------

run1="$work/run1"
start_nobelune "$run1"

click_at 500 108 # 計算
box=$(window_named 円周率 30) || fail "no warning box 円周率 without a selection"
[[ $(cat "$run1/kiroku.dat" 2>/dev/null) == "$(printf -- '-1\r\n%.0s' {1..10})" ]] \
    || fail "kiroku.dat does not hold ten lines of -1"
[[ ! -e $run1/pi.dat ]] || fail "pi.dat written without a selection"
close_box "$box"

# --- 3. A 10,000-digit run ---------------------------------------------------

# Open the selector's list with its arrow and choose the first item, which
# the list shows right under the field (items 12 pixels high).
click_at 537 42
sleep 1
click_at 490 59
sleep 0.5
click_at 500 108 # 計算

box=$(window_named 円周率 300) || fail "no completion box 円周率 after the run"
kill -0 "$nobelune_pid" 2>/dev/null || fail "nobelune ended during the run"
expect_pi_dat_of_10000 "$run1" "$pi_program"
[[ -f $run1/pi.log ]] || fail "no pi.log"
close_box "$box"

mapfile -t lines < <(display_lines)
((${#lines[@]} == 5)) || fail "the display shows ${#lines[@]} lines, not 5: ${lines[*]}"
[[ ${lines[0]} =~ ^計算開始日時：[A-Z][a-z]{2}\ [A-Z][a-z]{2}\ [0-9]{2}\ [0-9:]{8}\ [0-9]{4}\ $ ]] \
    || fail "start line: ${lines[0]}"
[[ ${lines[1]} =~ ^\ \ \ [0-9]時間\ [0-9]{2}分\ [0-9]{2}秒\ \ \ \ \ １８の除算を終了。$ ]] || fail "line 2: ${lines[1]}"
[[ ${lines[2]} =~ ^\ \ \ [0-9]時間\ [0-9]{2}分\ [0-9]{2}秒\ \ \ \ \ ５７の除算を終了。$ ]] || fail "line 3: ${lines[2]}"
[[ ${lines[3]} =~ ^\ \ \ [0-9]時間\ [0-9]{2}分\ [0-9]{2}秒\ \ \ ２３９の除算を終了。$ ]] || fail "line 4: ${lines[3]}"
[[ ${lines[4]} == 計算結果をpi.datに出力しました。 ]] || fail "line 5: ${lines[4]}"

if [[ -n $screenshot ]]; then
    keys_to "$window" Tab # the focus off the display, whose text Ctrl+A selected
    sleep 0.5
    mkdir -p "$(dirname "$screenshot")"
    import -window "$window" "$screenshot"
    echo "screenshot: $screenshot"
fi

# --- 4. 記録 -----------------------------------------------------------------

click_at 500 180
sleep 1
mapfile -t lines < <(display_lines)
((${#lines[@]} == 10)) || fail "記録 shows ${#lines[@]} lines, not 10: ${lines[*]}"
[[ ${lines[0]} =~ ^\ \ \ \ 1万桁\ \ \ [0-9]時間\ [0-9]{2}分\ [0-9]{2}秒$ ]] || fail "records line 1: ${lines[0]}"
[[ ${lines[9]} == "   10万桁  -- まだ未計算です。" ]] || fail "records line 10: ${lines[9]}"

# --- 5. 終了 -> 1, closing -> 0 ----------------------------------------------

click_at 500 252
wait_for_exit "$nobelune_pid" 30 || fail "nobelune did not end after 終了"
[[ $exit_status == 1 ]] || fail "終了 gave status $exit_status, not 1"

# The keyboard: the focus starts on 計算; Tab passes the display and the
# selector to 記録, which Enter presses; Shift+Tab from the display goes back
# to 計算, which Space presses.
start_nobelune "$work/run2"
keys_to "$window" Tab Tab Tab Return
sleep 1
mapfile -t lines < <(display_lines)
((${#lines[@]} == 10)) && [[ ${lines[0]} == "    1万桁  -- まだ未計算です。" ]] \
    || fail "Tab, Tab, Tab, Enter did not press 記録: ${lines[*]}"
keys_to "$window" shift+Tab space
box=$(window_named 円周率 30) || fail "Shift+Tab and Space from the display did not press 計算"
close_box "$box"
# The display uses the arrow keys itself: Down, Down there move its caret,
# not the focus, so Shift+Tab still goes to 計算.
click_at 200 200 # makes the window active again after the box
click_at 200 200
keys_to "$window" Down Down shift+Tab space
box=$(window_named 円周率 30) || fail "arrow keys in the display moved the focus out of it"
close_box "$box"
keys_to "$window" alt+F4
wait_for_exit "$nobelune_pid" 30 || fail "nobelune did not end when its window was closed"
[[ $exit_status == 0 ]] || fail "closing the window gave status $exit_status, not 0"

# On a button the arrow keys move the focus in the tab order: from 記録
# (three Tabs) Down goes to 終了, Up back to 記録, Right to 終了 again,
# which Enter presses.
start_nobelune "$work/run3"
keys_to "$window" Tab Tab Tab Down Up Right Return
wait_for_exit "$nobelune_pid" 30 || fail "Tab, Tab, Tab, Down, Up, Right, Enter did not press 終了"
[[ $exit_status == 1 ]] || fail "the arrow keys and Enter gave status $exit_status, not 1 of 終了"

echo "PASS: window at 227,279 571x453, warning box, 10,000-digit run with its five lines, 記録, 終了 -> 1, window closed -> 0, arrow keys between the buttons"
