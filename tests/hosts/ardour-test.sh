#!/usr/bin/env bash
# The LV2 in Debian's Ardour, scripted without its window (ardour7-lua): a session
# gets a track with the plug-in on the factory preset "Tech Perc Snap" and is saved;
# the bundle then moves elsewhere, and the reopened session still finds the plug-in
# by its URI, and saved again it holds the same plug-in state, which differs from a
# fresh instance's. Ardour reuses a plug-in's saved state only when the state the
# plug-in gives back equals it, so both saves name the same state.
#
#   ardour-test.sh LV2_BUNDLE
source "$(dirname "$0")/support.sh"

bundle=$(cd "$1" && pwd)
uri="https://halvex.audio/plugins/emberline"
require ardour7-lua
make_work ardour
# The plug-in opens the X display when it loads.
start_display

cat >"$work/create.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(os.getenv("SESSION_DIR"), "emberline", 48000)
assert(s, "cannot create the session")
local t = s:new_audio_track(2, 2, nil, 1, "Emberline", ARDOUR.PresentationInfo.max_order,
                            ARDOUR.TrackMode.Normal, true, false):front()
local p = ARDOUR.LuaAPI.new_plugin(s, "$uri", ARDOUR.PluginType.LV2, os.getenv("PRESET"))
assert(not p:isnil(), "the plug-in did not load")
assert(t:add_processor_by_index(p, 0, nil, true) == 0, "cannot add the plug-in")
s:save_state("", false, false, false, false, false)
close_session()
quit()
EOF

cat >"$work/reopen.lua" <<'EOF'
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session(os.getenv("SESSION_DIR"), "emberline")
assert(s, "cannot reopen the session")
local t = s:route_by_name("Emberline")
assert(not t:isnil(), "the track is gone")
local p = t:nth_plugin(0)
assert(not p:isnil(), "the plug-in is gone")
assert(p:name() == "Emberline" and p:active(), "the plug-in is not the active Emberline")
s:save_state("reopened", false, false, false, false, false)
close_session()
quit()
EOF

run_ardour() {
    local script=$1 session=$2 lv2_path=$3 preset=${4:-}
    SESSION_DIR="$session" LV2_PATH="$lv2_path" PRESET="$preset" \
        timeout 120 ardour7-lua "$script" >"$session.log" 2>&1 ||
        fail "ardour7-lua $(basename "$script") failed: $(grep -v WARNING "$session.log")"
}

# The plug-in's state string as one snapshot of the session names it.
state_of() {
    local session=$1 snapshot=$2 dir
    dir=$(grep -o 'state-dir="[^"]*"' "$session/$snapshot.ardour" | head -n 1 | cut -d'"' -f2)
    [ -n "$dir" ] || fail "$snapshot.ardour names no plug-in state"
    grep -o ':StateString> "[^"]*"' "$session"/plugins/*/"$dir"/state.ttl || fail "no state in $dir"
}

mkdir -p "$work/first"
cp -r "$bundle" "$work/first/"
run_ardour "$work/create.lua" "$work/preset-session" "$work/first" "Tech Perc Snap"
run_ardour "$work/create.lua" "$work/fresh-session" "$work/first" ""
grep -qF "unique-id=\"$uri\"" "$work/preset-session/emberline.ardour" ||
    fail "the session does not name the plug-in by its URI"

saved=$(state_of "$work/preset-session" emberline)
fresh=$(state_of "$work/fresh-session" emberline)
[ "$saved" != "$fresh" ] || fail "the preset left no mark in the saved state"

# The bundle moves; the session finds it by its URI alone.
mkdir -p "$work/moved"
mv "$work/first/$(basename "$bundle")" "$work/moved/"
run_ardour "$work/reopen.lua" "$work/preset-session" "$work/moved"
reopened=$(state_of "$work/preset-session" reopened)
[ "$reopened" = "$saved" ] || fail "the reopened session holds another state: $reopened, saved: $saved"

echo "PASS"
