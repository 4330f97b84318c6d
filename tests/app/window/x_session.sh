# Shell helpers of the end-to-end tests that drive a window in a private X
# server: waits with a time limit, finding a window by its title, a child's
# exit status and the server itself. Sourced by the scripts; they keep the
# ids of what they start in the array `pids` and stop them at the end.

# Runs "$@" until it succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

# The id of the visible window whose title is exactly $1, once there is one
# (at most $2 seconds).
window_named() {
    local title=$1 deadline=$((SECONDS + $2)) id
    while ((SECONDS < deadline)); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) || true
        if [[ -n $id ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# Waits for process $1, a child of this shell, to end, for at most $2
# seconds, and sets exit_status. (Not in a command substitution: only this
# shell can collect its child's status.)
wait_for_exit() {
    local pid=$1 deadline=$((SECONDS + $2))
    while kill -0 "$pid" 2>/dev/null; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
    exit_status=0
    wait "$pid" || exit_status=$?
}

# Starts a program in folder $1 (made when missing) with the command that
# follows, its output in the folder's stdout.log and stderr.log, and waits up
# to $2 seconds for its window "Nobelune": sets nobelune_pid and window.
start_window_program() {
    local dir=$1 seconds=$2
    shift 2
    mkdir -p "$dir"
    (cd "$dir" && exec "$@" </dev/null >"$dir/stdout.log" 2>"$dir/stderr.log") &
    nobelune_pid=$!
    pids+=("$nobelune_pid")
    if ! window=$(window_named Nobelune "$seconds"); then
        local state="still running"
        kill -0 "$nobelune_pid" 2>/dev/null || state="ended"
        fail "the window did not appear within $seconds s (the program has $state; its errors: $(tail -c 2000 "$dir/stderr.log" 2>/dev/null))"
    fi
}

# Clicks at x, y in the client area of the window whose id is in $window.
click_at() {
    xdotool mousemove --window "$window" "$1" "$2" sleep 0.2 click 1
}

# Presses keys in window $1: the focus first, then real key events (XTEST),
# which every program takes; Wine ignores keys sent to a window directly.
keys_to() {
    local target=$1
    shift
    xdotool windowfocus --sync "$target" >/dev/null 2>&1 || xdotool windowfocus "$target"
    sleep 0.2
    xdotool key --clearmodifiers "$@"
}

# Starts Xvfb on a free display with its log in $1 and exports DISPLAY; its
# screen is $2 (1024x768 unless given).
start_x_server() {
    local work=$1 screen=${2:-1024x768}
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    local display
    read -r -t 20 display <"$work/displayfd" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$display"
    unset WAYLAND_DISPLAY XAUTHORITY
}

# Stops what the script started, newest first, and removes its folder $work;
# the script's exit status stays. For `trap cleanup EXIT`.
cleanup() {
    local status=$?
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}

# Ends the test as failed, with the screen at that moment kept in
# TMPDIR/$failure_picture.
fail() {
    echo "FAIL: $*" >&2
    if [[ -n ${DISPLAY:-} ]]; then
        local picture="${TMPDIR:-/tmp}/${failure_picture:-nobelune-e2e-failure.png}"
        import -window root "$picture" 2>/dev/null && echo "screen at the failure: $picture" >&2
    fi
    exit 1
}

# Makes the test's folder $work ("$1.XXXXXX" under TMPDIR) and has everything
# stopped and removed when the script ends.
begin_session() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    pids=()
    trap cleanup EXIT
    trap 'exit 1' INT TERM
}

# Checks what a 10,000-digit run left in folder $1: pi.dat with the digits
# that $2 (Debian's pi) gives, no pai.dat.
expect_pi_dat_of_10000() {
    [[ -f $1/pi.dat ]] || fail "no pi.dat"
    [[ ! -e $1/pai.dat ]] || fail "pai.dat left behind"
    local expected actual
    expected=$("$2" 10001 | tr -cd '0-9')
    actual=$(tr -cd '0-9' <"$1/pi.dat")
    ((${#expected} == 10001)) || fail "$2 gave ${#expected} digits"
    [[ $actual == "$expected" ]] || fail "pi.dat does not hold the 10,000 digits of pi (${#actual} digits)"
}
