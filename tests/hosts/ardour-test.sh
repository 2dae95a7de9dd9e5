#!/usr/bin/env bash
# The LV2 or the VST 3 in Debian's Ardour 7, scripted without its window (ardour7-lua).
# A session gets a track with a test source (two sines that depend only on the
# transport position, so every export plays the same input) and the plug-in with set
# values: the LV2 on the factory preset "Tech Perc Snap", the VST 3 (which offers the
# host no factory presets) with a value set through Ardour's control of each of its
# parameters but Bypass. It exports the range with the plug-in on and off, and is
# saved. The bundle then moves elsewhere; the reopened session finds the plug-in by its
# URI or its class ID, exports again, and saved again holds the same plug-in state,
# which differs from a fresh instance's (Ardour reuses a saved plug-in state only when
# the state the plug-in gives back equals it). The reopened VST 3 session's controls
# hold the set values.
#
# Both exports with the plug-in match emberline-render of the export without it,
# with the same settings: Ardour's export keeps the plug-in's latency, and the
# plug-in's filters start from what it processed before the export began, which
# fades within the first half second; from there the difference must stay below
# -120 dBFS (seen here: none at all after one second).
#
#   ardour-test.sh lv2|vst3 BUNDLE RENDER_TOOL
source "$(dirname "$0")/support.sh"

format=$1 bundle=$(cd "$2" && pwd) render=$3
here=$(cd "$(dirname "$0")" && pwd)
require ardour7-lua sox
make_work "ardour-$format"
# Ardour's plug-in cache (the VST 3 scanner's findings) stays in the test's home too.
export XDG_CACHE_HOME="$HOME/.cache"
# The plug-in opens the X display when it loads.
start_display

case $format in
lv2)
    uri="https://halvex.audio/plugins/emberline"
    preset="Tech Perc Snap"
    new_plugin="ARDOUR.LuaAPI.new_plugin (s, \"$uri\", ARDOUR.PluginType.LV2, os.getenv (\"SET\") == \"1\" and \"$preset\" or \"\")"
    values="{}"
    render_settings=(--preset "$preset")
    ;;
vst3)
    # Ardour's controls of the framework's VST 3 parameters take normalised values;
    # these are exact in binary and lie on each parameter's step.
    new_plugin='ARDOUR.LuaAPI.new_plugin (s, "Emberline", ARDOUR.PluginType.VST3, "")'
    values="{ [1] = 1 / 3, [2] = 0.75, [3] = 0.25, [4] = 0.25, [5] = 0.75, [6] = 0, [7] = 0.5 }"
    render_settings=(--plugin "$bundle" --set type=Tape --set drive=22.5 --set tone=-0.5 --set output=-6
        --set mix=0.75 --set oversampling=2x --set tubeHarm=0.5)
    # The headless session only reads the plug-in cache, which Ardour's scanner writes
    # (ARDOUR.LuaAPI.list_plugins leaves VST 3 out, but new_plugin finds it by name).
    scanner=
    for candidate in /usr/lib/ardour7/ardour-vst3-scanner /usr/lib/*/ardour7/ardour-vst3-scanner; do
        [ -x "$candidate" ] && scanner=$candidate && break
    done
    [ -n "$scanner" ] || fail "ardour-vst3-scanner is missing (bash scripts/deps.sh installs ardour)"
    ;;
*) fail "unknown format $format (lv2 or vst3)" ;;
esac

# Ardour finds the test source and the export format in its configuration folder.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/ardour/emberline_test_source.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/ardour/emberline-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"
mkdir -p "$work/exports"

cat >"$work/common.lua" <<EOF
values = $values
function export (s, name)
  local e = s:simple_export ()
  e:set_name (name)
  e:set_folder ("$work/exports")
  e:set_range (0, 96000)
  assert (e:set_preset ("6f1b6d2e-3c1a-4a55-9a43-7c2f0e5b8d11"), "no export preset")
  assert (e:run_export (), "the export failed")
end
EOF

cat >"$work/create.lua" <<EOF
dofile ("$work/common.lua")
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (os.getenv ("SESSION_DIR"), "emberline", 48000)
assert (s, "cannot create the session")
local t = s:new_audio_track (2, 2, nil, 1, "Emberline", ARDOUR.PresentationInfo.max_order,
                             ARDOUR.TrackMode.Normal, true, false):front ()
local source = ARDOUR.LuaAPI.new_plugin (s, "Emberline Test Source", ARDOUR.PluginType.Lua, "")
assert (not source:isnil (), "no test source")
assert (t:add_processor_by_index (source, 0, nil, true) == 0, "cannot add the test source")
local p = $new_plugin
assert (not p:isnil (), "the plug-in did not load")
assert (t:add_processor_by_index (p, 1, nil, true) == 0, "cannot add the plug-in")
if os.getenv ("SET") == "1" then
  for i, v in pairs (values) do
    assert (ARDOUR.LuaAPI.set_processor_param (p, i, v), "cannot set parameter " .. i)
  end
  export (s, "first")
  p:deactivate ()
  export (s, "input")
  p:activate ()
end
s:save_state ("", false, false, false, false, false)
close_session ()
quit ()
EOF

cat >"$work/reopen.lua" <<EOF
dofile ("$work/common.lua")
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (os.getenv ("SESSION_DIR"), "emberline")
assert (s, "cannot reopen the session")
local t = s:route_by_name ("Emberline")
assert (not t:isnil (), "the track is gone")
local p = t:nth_plugin (1)
assert (not p:isnil (), "the plug-in is gone")
assert (p:name () == "Emberline" and p:active (), "the plug-in is not the active Emberline")
for i, v in pairs (values) do
  local held = ARDOUR.LuaAPI.get_processor_param (p, i, true)
  assert (math.abs (held - v) < 1e-6, "parameter " .. i .. " holds " .. held .. ", set: " .. v)
end
export (s, "reopened")
s:save_state ("reopened", false, false, false, false, false)
close_session ()
quit ()
EOF

# Runs a script on a session with the plug-in's bundle in a folder.
run_ardour() {
    local script=$1 session=$2 folder=$3
    local path=LV2_PATH
    [ "$format" = lv2 ] || path=VST3_PATH
    env SESSION_DIR="$session" "$path=$folder" timeout 120 ardour7-lua "$script" >"$session.log" 2>&1 ||
        fail "ardour7-lua $(basename "$script") failed: $(grep -v 'WARNING\|MP3' "$session.log")"
}

# Lets Ardour know the VST 3 in a folder, as its window does before a session starts.
# The cache entry is named by the bundle's absolute path.
scan_vst3() {
    [ "$format" = vst3 ] || return 0
    # Ardour takes a cache entry for stale unless it is newer than the bundle, and the
    # scanner stamps it with the current second, which a fresh copy may share.
    find "$1/$(basename "$bundle")" -exec touch -h -d @946684800 {} +
    LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 60 "$scanner" -f -q "$1/$(basename "$bundle")" >"$work/scan.log" 2>&1 ||
        fail "Ardour's VST 3 scanner failed on $1: $(cat "$work/scan.log")"
}

# The plug-in's state as one snapshot of the session holds it: the LV2's state string,
# the VST 3's state chunk.
state_of() {
    local session=$1 snapshot=$2 dir
    if [ "$format" = vst3 ]; then
        grep -o '<chunk>[^<]*</chunk>' "$session/$snapshot.ardour" || fail "$snapshot.ardour holds no VST 3 state"
        return
    fi
    dir=$(grep -o 'state-dir="[^"]*"' "$session/$snapshot.ardour" | head -n 1 | cut -d'"' -f2)
    [ -n "$dir" ] || fail "$snapshot.ardour names no plug-in state"
    grep -o ':StateString> "[^"]*"' "$session"/plugins/*/"$dir"/state.ttl || fail "no state in $dir"
}

# The peak of the difference of two files from a time on, in dBFS.
difference_db() {
    sox -m -v 1 "$1" -v -1 "$2" -n trim "$3" stats 2>&1 | awk '/^Pk lev dB/ { print $4; exit }'
}

mkdir -p "$work/first"
cp -r "$bundle" "$work/first/"
scan_vst3 "$work/first"
SET=1 run_ardour "$work/create.lua" "$work/session" "$work/first"
SET=0 run_ardour "$work/create.lua" "$work/fresh-session" "$work/first"
if [ "$format" = lv2 ]; then
    grep -qF "unique-id=\"$uri\"" "$work/session/emberline.ardour" || fail "the session does not name the plug-in by its URI"
else
    grep -q 'type="vst3" unique-id="[0-9A-F]\{32\}"' "$work/session/emberline.ardour" ||
        fail "the session does not name the VST 3 by its class ID"
fi

saved=$(state_of "$work/session" emberline)
fresh=$(state_of "$work/fresh-session" emberline)
[ "$saved" != "$fresh" ] || fail "the set values left no mark in the saved state"

# The bundle moves; the session finds it by its URI or class ID alone.
mkdir -p "$work/moved"
mv "$work/first/$(basename "$bundle")" "$work/moved/"
scan_vst3 "$work/moved"
run_ardour "$work/reopen.lua" "$work/session" "$work/moved"
reopened=$(state_of "$work/session" reopened)
[ "$reopened" = "$saved" ] || fail "the reopened session holds another state: $reopened, saved: $saved"

"$render" "${render_settings[@]}" "$work/exports/input.wav" "$work/rendered.wav" >/dev/null
for export in first reopened; do
    [ -f "$work/exports/$export.wav" ] || fail "no export $export.wav"
    whole=$(difference_db "$work/exports/$export.wav" "$work/rendered.wav" 0)
    settled=$(difference_db "$work/exports/$export.wav" "$work/rendered.wav" 0.5)
    echo "$export export against emberline-render: peak difference $whole dBFS, $settled dBFS after 0.5 s"
    awk -v d="$settled" 'BEGIN { exit !(d == "-inf" || d + 0 < -120) }' ||
        fail "the $export export differs from emberline-render by $settled dBFS after 0.5 s"
done

echo "PASS"
