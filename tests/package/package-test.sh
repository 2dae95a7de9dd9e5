#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks it as a user gets it.
# As root it installs the package with apt-get, renders through /usr/lib/vst3 with
# emberline-render finding the bundle by itself, lists the LV2 with lv2ls, starts
# the standalone program, purges the package and finds nothing of it left. As
# anyone else (or with EMBERLINE_PACKAGE_INSTALL=0) it unpacks the package into a
# temporary folder and runs the same checks there.
#
#   package-test.sh BUILD_DIR
source "$(dirname "$0")/../hosts/support.sh"

build=$(cd "$1" && pwd)
require cpack dpkg-deb lintian lv2ls sox file
make_work package

(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
# The staging copy CPack leaves behind is as large as the package.
rm -rf "$build/_CPack_Packages"
deb="$build/emberline_1.3.0_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

control=$(dpkg-deb -f "$deb")
for field in "Package: emberline" "Version: 1.3.0" "Architecture: amd64" "Section: sound" "Provides: lv2-plugin"; do
    grep -qxF "$field" <<<"$control" || fail "the control file lacks \"$field\": $control"
done
grep -q '^Depends: .*libc6' <<<"$control" || fail "Depends does not come from the binaries' libraries: $control"
grep -q '^Depends: .*libsleef3' <<<"$control" || fail "Depends lacks the standalone's libsleef3: $control"

lintian_report=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian reports errors: $lintian_report"
lintian_report=$(grep -v 'running with root privileges' <<<"$lintian_report" || true)
[ -z "$lintian_report" ] || echo "lintian: $lintian_report"

files=(
    /usr/bin/emberline
    /usr/bin/emberline-render
    /usr/lib/vst3/Emberline.vst3/Contents/x86_64-linux/Emberline.so
    /usr/lib/vst3/Emberline.vst3/Contents/x86_64-linux/libsleef.so.3
    /usr/lib/lv2/Emberline.lv2/manifest.ttl
    /usr/lib/lv2/Emberline.lv2/libEmberline.so
    /usr/lib/lv2/Emberline.lv2/libsleef.so.3
    /usr/share/man/man1/emberline.1.gz
    /usr/share/man/man1/emberline-render.1.gz
    /usr/share/doc/emberline/copyright
    /usr/share/doc/emberline/changelog.gz
)

if [ "$(id -u)" -eq 0 ] && [ "${EMBERLINE_PACKAGE_INSTALL:-1}" = 1 ]; then
    installed=1
    root=""
    require apt-get
    # Another apt run may hold the lock for a while.
    apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -y -q "$@"; }
    if dpkg-query -W -f='${Status}' emberline 2>/dev/null | grep -q 'ok installed'; then
        fail "emberline is installed already; purge it first"
    fi
    trap 'status=$?; set +e; apt_get purge emberline >/dev/null 2>&1; stop_started $status' EXIT
    apt_get install "$deb" >"$work/apt.log" 2>&1 || fail "apt-get install failed: $(cat "$work/apt.log")"
    owned=$(dpkg-query -L emberline)
else
    installed=0
    root="$work/root"
    dpkg-deb -x "$deb" "$root"
    # What the programs look for under /usr they find under the unpacked folder.
    mkdir -p "$HOME/.vst3"
    ln -s "$root/usr/lib/vst3/Emberline.vst3" "$HOME/.vst3/Emberline.vst3"
    export LV2_PATH="$root/usr/lib/lv2"
fi

for f in "${files[@]}"; do
    [ -f "$root$f" ] || fail "the package lacks $f"
done
for f in /usr/bin/emberline /usr/bin/emberline-render \
    /usr/lib/vst3/Emberline.vst3/Contents/x86_64-linux/Emberline.so /usr/lib/lv2/Emberline.lv2/libEmberline.so; do
    file -L "$root$f" | grep -q ', stripped' || fail "$f is not stripped: $(file -L "$root$f")"
done

# Installed, the tool finds the installed bundle by itself, not the one of the
# build it came from.
info=$("$root/usr/bin/emberline-render" --info) || fail "emberline-render --info failed"
expected_bundle="/usr/lib/vst3/Emberline.vst3"
[ "$installed" = 1 ] || expected_bundle="$HOME/.vst3/Emberline.vst3"
grep -qF "$expected_bundle" <<<"$info" || fail "emberline-render did not load $expected_bundle: $info"

sox -q -n -r 48000 -c 2 -b 24 "$work/in.wav" synth 1 sine 220 gain -6
"$root/usr/bin/emberline-render" --preset "Fat Sub" --align "$work/in.wav" "$work/installed.wav" >/dev/null ||
    fail "the installed emberline-render could not render"
"$build/tools/render/emberline-render" --plugin "$build/Emberline_artefacts/Release/VST3/Emberline.vst3" \
    --preset "Fat Sub" --align "$work/in.wav" "$work/built.wav" >/dev/null
cmp -s "$work/installed.wav" "$work/built.wav" || fail "the installed bundle renders other samples than the built one"

lv2ls | grep -qxF "https://halvex.audio/plugins/emberline" || fail "lv2ls does not list the plug-in: $(lv2ls)"

# The standalone program starts, shows its window and quits.
start_display
start "$root/usr/bin/emberline" >"$work/standalone.log" 2>&1
program=$last_pid
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Emberline$' | head -n 1) ||
    fail "the installed standalone showed no window: $(cat "$work/standalone.log")"
[ -n "$window" ] || fail "the installed standalone showed no window: $(cat "$work/standalone.log")"
kill -TERM "$program"
wait_for 15 sh -c "! kill -0 $program" || fail "the installed standalone did not quit on SIGTERM"

if [ "$installed" = 1 ]; then
    apt_get purge emberline >"$work/apt.log" 2>&1 || fail "apt-get purge failed: $(cat "$work/apt.log")"
    if dpkg-query -W -f='${Status}' emberline 2>/dev/null | grep -q 'ok installed'; then
        fail "still installed after purge"
    fi
    left=""
    while read -r path; do
        case "$path" in
            # Folders other packages share.
            /. | /usr | /usr/bin | /usr/lib | /usr/lib/lv2 | /usr/lib/vst3 | /usr/share | /usr/share/doc | \
                /usr/share/man | /usr/share/man/man1 | /usr/share/lintian | /usr/share/lintian/overrides) ;;
            *) if [ -e "$path" ]; then left+="$path "; fi ;;
        esac
    done <<<"$owned"
    [ -z "$left" ] || fail "left behind after purge: $left"
fi

echo "PASS ($([ "$installed" = 1 ] && echo "installed with apt-get" || echo "unpacked with dpkg-deb"))"
