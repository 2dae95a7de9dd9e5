#!/usr/bin/env bash
# The LV2 in Debian's Ardour 7, scripted without its window (ardour7-lua).
# A session gets a track with a test source (two sines that depend only on the
# transport position, so every export plays the same input) and the plug-in on the
# factory preset "Tech Perc Snap". It exports the range with the plug-in on and off,
# and is saved. The bundle then moves elsewhere; the reopened session finds the
# plug-in by its URI, exports again, and saved again holds the same plug-in state,
# which differs from a fresh instance's (Ardour reuses a saved plug-in state only
# when the state the plug-in gives back equals it).
#
# Both exports with the plug-in match emberline-render of the export without it,
# with the same preset: Ardour's export keeps the plug-in's latency, and the
# plug-in's filters start from what it processed before the export began, which
# fades within the first half second; from there the difference must stay below
# -120 dBFS (seen here: none at all after one second).
#
#   ardour-test.sh LV2_BUNDLE RENDER_TOOL
source "$(dirname "$0")/support.sh"

bundle=$(cd "$1" && pwd) render=$2
here=$(cd "$(dirname "$0")" && pwd)
uri="https://halvex.audio/plugins/emberline"
preset="Tech Perc Snap"
require ardour7-lua sox
make_work ardour
# The plug-in opens the X display when it loads.
start_display

# Ardour finds the test source and the export format in its configuration folder.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/ardour/emberline_test_source.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/ardour/emberline-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"
mkdir -p "$work/exports"

cat >"$work/export.lua" <<EOF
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
dofile ("$work/export.lua")
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (os.getenv ("SESSION_DIR"), "emberline", 48000)
assert (s, "cannot create the session")
local t = s:new_audio_track (2, 2, nil, 1, "Emberline", ARDOUR.PresentationInfo.max_order,
                             ARDOUR.TrackMode.Normal, true, false):front ()
local source = ARDOUR.LuaAPI.new_plugin (s, "Emberline Test Source", ARDOUR.PluginType.Lua, "")
assert (not source:isnil (), "no test source")
assert (t:add_processor_by_index (source, 0, nil, true) == 0, "cannot add the test source")
local p = ARDOUR.LuaAPI.new_plugin (s, "$uri", ARDOUR.PluginType.LV2, os.getenv ("PRESET"))
assert (not p:isnil (), "the plug-in did not load")
assert (t:add_processor_by_index (p, 1, nil, true) == 0, "cannot add the plug-in")
if os.getenv ("EXPORTS") == "1" then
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
dofile ("$work/export.lua")
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (os.getenv ("SESSION_DIR"), "emberline")
assert (s, "cannot reopen the session")
local t = s:route_by_name ("Emberline")
assert (not t:isnil (), "the track is gone")
local p = t:nth_plugin (1)
assert (not p:isnil (), "the plug-in is gone")
assert (p:name () == "Emberline" and p:active (), "the plug-in is not the active Emberline")
export (s, "reopened")
s:save_state ("reopened", false, false, false, false, false)
close_session ()
quit ()
EOF

run_ardour() {
    local script=$1 session=$2 lv2_path=$3
    SESSION_DIR="$session" LV2_PATH="$lv2_path" timeout 120 ardour7-lua "$script" >"$session.log" 2>&1 ||
        fail "ardour7-lua $(basename "$script") failed: $(grep -v 'WARNING\|MP3' "$session.log")"
}

# The plug-in's state string as one snapshot of the session names it.
state_of() {
    local session=$1 snapshot=$2 dir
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
PRESET="$preset" EXPORTS=1 run_ardour "$work/create.lua" "$work/session" "$work/first"
PRESET="" EXPORTS=0 run_ardour "$work/create.lua" "$work/fresh-session" "$work/first"
grep -qF "unique-id=\"$uri\"" "$work/session/emberline.ardour" || fail "the session does not name the plug-in by its URI"

saved=$(state_of "$work/session" emberline)
fresh=$(state_of "$work/fresh-session" emberline)
[ "$saved" != "$fresh" ] || fail "the preset left no mark in the saved state"

# The bundle moves; the session finds it by its URI alone.
mkdir -p "$work/moved"
mv "$work/first/$(basename "$bundle")" "$work/moved/"
run_ardour "$work/reopen.lua" "$work/session" "$work/moved"
reopened=$(state_of "$work/session" reopened)
[ "$reopened" = "$saved" ] || fail "the reopened session holds another state: $reopened, saved: $saved"

"$render" --preset "$preset" "$work/exports/input.wav" "$work/rendered.wav" >/dev/null
for export in first reopened; do
    [ -f "$work/exports/$export.wav" ] || fail "no export $export.wav"
    whole=$(difference_db "$work/exports/$export.wav" "$work/rendered.wav" 0)
    settled=$(difference_db "$work/exports/$export.wav" "$work/rendered.wav" 0.5)
    echo "$export export against emberline-render: peak difference $whole dBFS, $settled dBFS after 0.5 s"
    awk -v d="$settled" 'BEGIN { exit !(d == "-inf" || d + 0 < -120) }' ||
        fail "the $export export differs from emberline-render by $settled dBFS after 0.5 s"
done

echo "PASS"
