#!/usr/bin/env bash
# The standalone program on a private X server and a dummy JACK server: it starts,
# shows its window, registers its JACK ports, passes audio at the level the plug-in
# gives, and quits cleanly on SIGTERM and when its window is closed.
#
#   standalone-test.sh STANDALONE JACK_PROBE X_CLOSE RENDER_TOOL
source "$(dirname "$0")/support.sh"

standalone=$1 probe=$2 x_close=$3 render=$4
require sox
make_work standalone
start_display
start_jack

# JACK as the device and the input not muted (the program mutes it by default,
# against feedback through a microphone).
mkdir -p "$HOME/.config"
cat >"$HOME/.config/Emberline.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

ports=(Emberline:in_1 Emberline:in_2 Emberline:out_1 Emberline:out_2)

start_program() {
    start "$standalone" >>"$work/standalone.log" 2>&1
    program=$last_pid
    for port in "${ports[@]}"; do
        wait_for_port "$port" 30
    done
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Emberline$' | head -n 1) ||
        fail "the window did not appear"
    [ -n "$window" ] || fail "the window did not appear"
}

# Waits for the program to end by itself and checks that it ended well and left
# the JACK graph.
expect_clean_exit() {
    local how=$1 status=0
    wait_for 15 sh -c "! kill -0 $program" || fail "still running 15 s after $how"
    wait "$program" || status=$?
    [ "$status" -eq 0 ] || fail "exit status $status after $how; log: $(cat "$work/standalone.log")"
    if jack_lsp | grep -q '^Emberline:'; then
        fail "its JACK ports are still there after $how"
    fi
}

start_program
check_screenshot "$window" "$work/window.png"

# The level the plug-in gives this sine with its starting preset, rendered offline.
sox -q -n -r 48000 -c 2 -b 24 "$work/sine.wav" synth 3 sine 440 gain -12
"$render" "$work/sine.wav" "$work/rendered.wav" >/dev/null
expected=$(awk -v a="$(rms_db "$work/sine.wav")" -v b="$(rms_db "$work/rendered.wav")" 'BEGIN { print b - a }')

measured=$("$probe" 2 440 -12 Emberline:in_1 Emberline:in_2 -- Emberline:out_1 Emberline:out_2) ||
    fail "no audio through the program"
gain=$(echo "$measured" | sed -n 's/.*gain_db=\([-0-9.]*\).*/\1/p')
echo "through JACK: $measured; offline render: gain_db=$expected"
awk -v g="$gain" -v e="$expected" 'BEGIN { d = g - e; exit !(d < 0.25 && d > -0.25) }' ||
    fail "the audio through JACK changed by $gain dB, the offline render by $expected dB"

kill -TERM "$program"
expect_clean_exit SIGTERM
# A clean exit stores the window position with the settings.
grep -q 'name="windowX"' "$HOME/.config/Emberline.settings" || fail "the settings were not saved on SIGTERM"

start_program
# Closed as a user closes it: once it is drawn.
check_screenshot "$window" "$work/window-again.png"
"$x_close" "$window"
expect_clean_exit "closing the window"

echo "PASS"
