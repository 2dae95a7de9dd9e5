#!/usr/bin/env bash
# The LV2 in Debian's jalv on a dummy JACK server.
#   audio:  jalv's console host passes audio at the level the plug-in gives (the
#           same as emberline-render's VST 3 render), first with the starting preset,
#           then with a factory preset chosen through jalv's "preset" command.
#   window: jalv.gtk3 on a private X server shows the plug-in's own window.
#
#   jalv-test.sh audio|window LV2_BUNDLE JACK_PROBE RENDER_TOOL
source "$(dirname "$0")/support.sh"

mode=$1 bundle=$(cd "$2" && pwd) probe=$3 render=$4
uri="https://halvex.audio/plugins/emberline"
make_work "jalv-$mode"
# Only this build's bundle, whatever else is installed.
export LV2_PATH
LV2_PATH=$(dirname "$bundle")
start_jack

if [ "$mode" = window ]; then
    require jalv.gtk3
    start_display
    start jalv.gtk3 -n emberline "$uri" >"$work/jalv.log" 2>&1
    wait_for_port emberline:audio_out_2 30
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Emberline$' | head -n 1) ||
        fail "jalv.gtk3 showed no window: $(cat "$work/jalv.log")"
    [ -n "$window" ] || fail "jalv.gtk3 showed no window: $(cat "$work/jalv.log")"
    xprop -id "$window" WM_CLASS | grep -q '"jalv.gtk3"' || fail "the window is not jalv's: $(xprop -id "$window" WM_CLASS)"
    grep -qF "UI:           $uri:UI" "$work/jalv.log" || fail "jalv.gtk3 did not load the plug-in's UI: $(cat "$work/jalv.log")"
    check_screenshot "$window" "$work/window.png"
    echo "PASS"
    exit 0
fi

require jalv sox
# jalv reads its commands from its standard input.
mkfifo "$work/commands"
start sh -c "exec jalv -n emberline '$uri' <'$work/commands' >'$work/jalv.log' 2>&1"
exec 7>"$work/commands"
wait_for_port emberline:audio_out_2 30

sox -q -n -r 48000 -c 2 -b 24 "$work/sine.wav" synth 3 sine 440 gain -12
input_db=$(rms_db "$work/sine.wav")

# The plug-in's gain through jalv against emberline-render's with the same preset.
expect_level() {
    local preset=$1 measured gain expected
    "$render" --preset "$preset" "$work/sine.wav" "$work/rendered.wav" >/dev/null
    expected=$(awk -v a="$input_db" -v b="$(rms_db "$work/rendered.wav")" 'BEGIN { print b - a }')
    measured=$("$probe" 1 440 -12 emberline:audio_in_1 emberline:audio_in_2 -- \
        emberline:audio_out_1 emberline:audio_out_2) || fail "no audio through jalv"
    gain=$(echo "$measured" | sed -n 's/.*gain_db=\([-0-9.]*\).*/\1/p')
    echo "\"$preset\" through jalv: $measured; offline render: gain_db=$expected"
    awk -v g="$gain" -v e="$expected" 'BEGIN { d = g - e; exit !(d < 0.25 && d > -0.25) }' ||
        fail "with \"$preset\" jalv's audio changed by $gain dB, the offline render by $expected dB"
}

expect_level "Init (Clean)"

# A preset that lowers this sine by about 3 dB, chosen by the URI the bundle gives it.
preset="Tech Perc Snap"
preset_uri=$(awk -v label="rdfs:label \"$preset\" ;" '
    /^<.*:preset[0-9]+>$/ { uri = substr($0, 2, length($0) - 2) }
    index($0, label) { print uri; exit }' "$bundle/manifest.ttl")
[ -n "$preset_uri" ] || fail "the bundle has no preset \"$preset\""
echo "preset $preset_uri" >&7
# The switch fades over a few milliseconds and the gains glide for 30 ms.
sleep 0.5
expect_level "$preset"

echo "PASS"
