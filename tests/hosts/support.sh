# Sourced by the tests that run the plug-in in real hosts: a private temporary
# folder and home, a private X server and a private dummy JACK server for each test,
# all stopped when the test ends, however it ends.

set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A tool the test needs is a failure when missing, never a silent skip.
require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/deps.sh installs it)"
    done
}

declare -a started_pids=()

# The test's exit status comes as $1 when another trap calls this one.
stop_started() {
    local status=${1:-$?} pid
    set +e
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${started_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    # A failed test leaves its folder (logs, screenshots) for a look.
    if [ -n "${work:-}" ]; then
        if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "left for a look: $work" >&2; fi
    fi
}
trap stop_started EXIT

# Runs a command in the background and stops it when the test ends.
start() {
    "$@" &
    started_pids+=("$!")
    last_pid=$!
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
    local seconds=$1
    shift
    local step
    for ((step = 0; step < seconds * 10; ++step)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# A folder of the test's own, which is also the home and the configuration folder
# of every program it starts, so their settings never touch the user's.
make_work() {
    test_name=$1
    work=$(mktemp -d "${TMPDIR:-/tmp}/emberline-$1.XXXXXX")
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# A private X server. Without a window manager nobody has created the window
# manager's atoms, which the framework only looks up before it writes properties
# named by them; xprop creates them, and -noreset keeps them when it disconnects.
start_display() {
    require Xvfb xprop xdotool
    local number_file="$work/display"
    start Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp 3>"$number_file" 2>"$work/xvfb.log"
    wait_for 20 grep -q '^[0-9]' "$number_file" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$number_file")"
    unset XAUTHORITY
    local atom
    for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE _NET_WM_PING _NET_WM_PID \
        _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_STATE \
        _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE \
        _NET_WM_ICON _NET_WM_NAME _NET_FRAME_EXTENTS _NET_WORKAREA _NET_ACTIVE_WINDOW _MOTIF_WM_HINTS \
        UTF8_STRING XdndAware XdndTypeList XdndActionList XdndActionCopy CLIPBOARD TARGETS; do
        xprop -root -f _EMBERLINE_ATOM 32a -set _EMBERLINE_ATOM "$atom" || fail "cannot reach the X server $DISPLAY"
    done
}

# A private JACK server with the dummy driver, under the test's own name so that
# tests run side by side; every JACK client the test starts finds it through
# JACK_DEFAULT_SERVER. JACK keeps eight server slots in shared memory and frees a
# dead server's slot only for a server of the same name, so a fixed name per test
# reuses the slot a killed run left. Slots of dead servers under other names are
# cleared once when no JACK server at all is running.
start_jack() {
    require jackd jack_lsp jack_wait
    export JACK_DEFAULT_SERVER="emberline-test-$test_name"
    export JACK_NO_AUDIO_RESERVATION=1
    local attempt
    for attempt in 1 2; do
        start jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1
        local jackd_pid=$last_pid
        wait_for 20 sh -c "jack_lsp 2>/dev/null | grep -q system:playback_1" && return 0
        if [ "$attempt" = 1 ] && grep -q "Too many servers" "$work/jackd.log" && ! pgrep -x jackd >/dev/null; then
            wait "$jackd_pid" 2>/dev/null || true
            rm -f /dev/shm/jack-shm-registry
            continue
        fi
        break
    done
    fail "the JACK server did not start: $(cat "$work/jackd.log")"
}

# Waits for a JACK port to appear.
wait_for_port() {
    wait_for "$2" sh -c "jack_lsp | grep -qxF '$1'" || fail "no JACK port $1; there are: $(jack_lsp | tr '\n' ' ')"
}

# The X window of a process, by its name.
window_of() {
    xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# Checks a screenshot of a window: not blank, and showing the plug-in's own
# colours (its near-black background and its gold). A window just mapped may not
# have painted yet, so it tries for a few seconds.
check_screenshot() {
    local attempt
    for ((attempt = 0; attempt < 20; ++attempt)); do
        (screenshot_looks_right "$@") 2>/dev/null && return 0
        sleep 0.5
    done
    screenshot_looks_right "$@"
}

screenshot_looks_right() {
    local window=$1 shot=$2
    require import convert
    import -window "$window" "$shot" || fail "cannot take a screenshot of window $window"
    local deviation
    deviation=$(convert "$shot" -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.05) }' || fail "the window looks blank ($shot, deviation $deviation)"
    local gold dark
    gold=$(colour_fraction "$shot" '#f2b705')
    dark=$(colour_fraction "$shot" '#0b0b0f')
    awk -v g="$gold" -v d="$dark" 'BEGIN { exit !(g > 0.002 && d > 0.3) }' || fail "the window does not show the plug-in's colours ($shot: gold $gold, background $dark)"
}

# The fraction of a picture's pixels near a colour.
colour_fraction() {
    convert "$1" -alpha off -fuzz 12% -fill '#ff00ff' +opaque "$2" -fill white -opaque "$2" \
        -fill black -opaque '#ff00ff' -format '%[fx:mean]' info:
}

# The RMS level in dB of a WAV file, all channels together.
rms_db() {
    sox "$1" -n stats 2>&1 | awk '/^RMS lev dB/ { print $4; exit }'
}
