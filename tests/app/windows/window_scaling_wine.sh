#!/usr/bin/env bash
# The window under Wine at the display scalings Windows users choose (100 %
# to 200 %: 96, 120, 144, 168 and 192 dots per inch, and the custom 121 %,
# 116 dpi, where the formula note's widest line, 91 pixels in IPAMincho at
# -13 against 78 at -12, outgrows the scaled box of 108), and without the
# replacement of the MS Japanese font names.
#
#   window_scaling_wine.sh WINE_RUN PREFIX WINE64 NOBELUNE.exe PROBE.exe PI_PROGRAM OUTPUT_DIR
#
# WINE_RUN PREFIX WINE64 is the build's way of starting a Windows program;
# each setting gets a prefix of its own beside PREFIX (PREFIX-120dpi, ...,
# PREFIX-no-replacements), made at its first use and kept. PROBE.exe
# (window_probe) reports the window's controls and the open list as another
# program sees them.
#
# At each resolution (the prefix's LogPixels, set before the program starts):
# 1. The client area is at least the designed 571 x 453 scaled, every
#    control lies inside it, and the right-hand column (selector, buttons,
#    formula note) keeps one left edge and one width.
# 2. The formula note shows its eight lines as eight: none wraps.
# 3. The selector's list shows eight of its ten items at a time.
# 4. After a 10,000-digit run the display shows its five lines as five.
# 5. The window is captured in OUTPUT_DIR/window-<dpi>dpi.png.
#
# Without the replacements (the prefix has only the IPA fonts, under their
# own names), the window at 96 dpi looks exactly as in the prefix that maps
# ＭＳ Ｐゴシック to IPAPGothic and ＭＳ 明朝 to IPAMincho: the form's texts are
# in a proportional gothic, the text controls' in a mincho.
set -euo pipefail
source "$(dirname "$0")/../window/x_session.sh"

wine_run=$(realpath "$1")
prefix=$2
wine64=$3
nobelune=$(realpath "$4")
probe=$(realpath "$5")
pi_program=$6
output=$(realpath -m "$7")

begin_session nobelune-scaling-wine
failure_picture=nobelune-scaling-wine-failure.png
mkdir -p "$output"
# A screen that holds the window at 200 % where it is placed (446, 512).
start_x_server "$work" 2048x1536

# The prefix of one setting: made once, when it does not exist yet, from the
# registry file $2 and the resolution $3.
prefix_of() {
    local name=$1 fonts=$2 dpi=$3
    local path="$prefix-$name" settings="$work/$name.reg"
    {
        cat "$fonts"
        printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$dpi"
    } >"$settings"
    # The first program in a prefix just made has once failed to start in CI
    # with the prefix complete; a second start tells such a hiccup of Wine's
    # from a prefix that cannot be made, whose messages the failure shows.
    local log="$work/$name-prefix.log"
    local attempt
    for attempt in 1 2; do
        if NOBELUNE_WINE_FONTS=$settings "$wine_run" "$path" "$wine64" cmd /c exit >>"$log" 2>&1 </dev/null; then
            echo "$path"
            return 0
        fi
        echo "(start $attempt of 2 failed)" >>"$log"
    done
    fail "could not make the Wine prefix $path: $(tail -c 2000 "$log")"
}

probe() {
    "$wine_run" "$current" "$wine64" "$probe" "$@" </dev/null 2>/dev/null | tr -d '\r'
}

start_nobelune() {
    start_window_program "$1" 90 "$wine_run" "$current" "$wine64" "$nobelune"
}

close_window() {
    keys_to "$window" alt+F4
    wait_for_exit "$nobelune_pid" 30 || fail "nobelune did not end when its window was closed"
    [[ $exit_status == 0 ]] || fail "closing the window gave status $exit_status"
}

# Reads the probe's report of the controls: form_width, form_height, and
# per kind the lines "left top width height [shown text]" in creation order.
read_controls() {
    local report
    report=$(probe controls) || fail "the probe found no window"
    echo "$report" >>"$output/controls-$setting.txt"
    read -r _ form_width form_height < <(grep '^form ' <<<"$report")
    mapfile -t buttons < <(grep -i '^button ' <<<"$report" | cut -d' ' -f2-)
    mapfile -t edits < <(grep -i '^edit ' <<<"$report" | cut -d' ' -f2-)
    mapfile -t combos < <(grep -i '^combobox ' <<<"$report" | cut -d' ' -f2-)
    ((${#buttons[@]} == 3 && ${#edits[@]} == 2 && ${#combos[@]} == 1)) \
        || fail "$setting: not the form's six controls: $report"
}

# Checks that the edit control $1 ("left top width height shown text") shows
# each of its $2 lines as one line.
expect_lines() {
    local -a edit
    read -ra edit <<<"$1"
    [[ ${edit[5]} == "$2" && ${edit[4]} == "$2" ]] \
        || fail "$setting: $3 shows ${edit[5]} lines as ${edit[4]}, not $2 as $2"
}

fresh_picture=
check_setting() {
    local dpi=$1
    setting=${dpi}dpi
    rm -f "$output/controls-$setting.txt"
    start_nobelune "$work/$setting"

    # 1. The client area and the controls in it.
    read_controls
    local want_width=$(((571 * dpi + 48) / 96)) want_height=$(((453 * dpi + 48) / 96))
    ((form_width >= want_width && form_height >= want_height)) \
        || fail "$setting: client area ${form_width}x$form_height, smaller than ${want_width}x$want_height"
    [[ $(xdotool getwindowgeometry "$window") == *"Geometry: ${form_width}x$form_height"* ]] \
        || fail "$setting: the X window is not the ${form_width}x$form_height client area"
    local control
    for control in "${buttons[@]}" "${edits[@]}" "${combos[@]}"; do
        read -r left top width height _ <<<"$control"
        ((left >= 0 && top >= 0 && left + width <= form_width && top + height <= form_height)) \
            || fail "$setting: a control at $control is not inside ${form_width}x$form_height"
    done
    local column_left column_width
    read -r column_left _ column_width _ <<<"${buttons[0]}"
    for control in "${buttons[@]}" "${combos[0]}" "${edits[1]}"; do
        read -r left _ width _ <<<"$control"
        ((left == column_left && width == column_width)) \
            || fail "$setting: the right-hand column is not one: $control against ${buttons[0]}"
    done
    # 2. The formula note, the second memo.
    expect_lines "${edits[1]}" 8 "the formula note"
    fresh_picture="$work/$setting-fresh.png"
    import -window "$window" "$fresh_picture"

    # 3. The list, opened with the selector's arrow, shows eight items.
    local list
    read -r left top width height <<<"${combos[0]}"
    click_at $((left + width - 6)) $((top + height / 2))
    wait_for 15 probe list || fail "$setting: the selector's list did not open"
    read -r _ visible count item_height < <(probe list)
    echo "list $visible $count $item_height" >>"$output/controls-$setting.txt"
    ((visible == 8 && count == 10)) || fail "$setting: the list shows $visible of $count items, not 8 of 10"

    # 4. The first item, 計算, and the display's five lines.
    click_at $((left + width / 2)) $((top + height + item_height / 2 + 1))
    wait_for 10 sh -c "! '$wine_run' '$current' '$wine64' '$probe' list" || fail "$setting: the list did not close"
    read -r left top width height <<<"${buttons[0]}"
    click_at $((left + width / 2)) $((top + height / 2))
    local box
    box=$(window_named 円周率 300) || fail "$setting: no completion box after the run"
    expect_pi_dat_of_10000 "$work/$setting" "$pi_program"
    keys_to "$box" Return
    wait_for 10 sh -c "! xdotool search --onlyvisible --name '^円周率\$'" || fail "the box did not close"
    read_controls
    expect_lines "${edits[0]}" 5 "the display after the run"

    # 5. The picture.
    sleep 0.5
    import -window "$window" "$output/window-$setting.png"
    echo "$setting: client area ${form_width}x$form_height, formula note ${edits[1]}, list of $visible, screenshot $output/window-$setting.png"
    close_window
}

here=$(dirname "$(realpath "$wine_run")")
for dpi in 96 120 144 168 192 116; do
    current=$(prefix_of "${dpi}dpi" "$here/fonts.reg" "$dpi")
    check_setting "$dpi"
    [[ $dpi == 96 ]] && cp "$fresh_picture" "$work/replaced-fonts.png"
done

# Without the replacements of the MS names.
current=$(prefix_of no-replacements "$here/fonts-no-replacements.reg" 96)
setting=no-replacements
start_nobelune "$work/$setting"
read_controls
expect_lines "${edits[1]}" 8 "the formula note"
import -window "$window" "$output/window-no-replacements.png"
difference=$(compare -metric AE "$work/replaced-fonts.png" "$output/window-no-replacements.png" null: 2>&1) || true
[[ $difference == 0 ]] \
    || fail "without the replacements the window differs from the one with ＭＳ Ｐゴシック and ＭＳ 明朝 mapped to IPAPGothic and IPAMincho in $difference pixels ($output/window-no-replacements.png)"
close_window

echo "PASS: at 96, 120, 144, 168, 192 and 116 dpi no text wraps, the list shows 8 items, the run's lines fit; without the replacements the fonts are IPAPGothic and IPAMincho"
