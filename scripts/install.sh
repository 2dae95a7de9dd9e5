#!/usr/bin/env bash
# Builds the plug-in, installs each whole bundle (the module and the library it
# carries) where its hosts look (the VST 3 into ~/.vst3, the LV2 into ~/.lv2),
# builds the standalone program in build/ and renders a demo through the VST 3.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
source scripts/build-settings.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DEMBERLINE_BUILD_TESTS=OFF -DEMBERLINE_BUILD_BENCH=OFF \
    "${launcher[@]}"
cmake --build build -j "$jobs" --target Emberline_VST3 Emberline_LV2 Emberline_Standalone emberline-render

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Emberline.vst3"
cp -r build/Emberline_artefacts/Release/VST3/Emberline.vst3 "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Emberline.vst3"

mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/Emberline.lv2"
cp -r build/Emberline_artefacts/Release/LV2/Emberline.lv2 "$HOME/.lv2/"
echo "Installed $HOME/.lv2/Emberline.lv2"

render=build/tools/render/emberline-render
"$render" --plugin "$HOME/.vst3/Emberline.vst3" --info

mkdir -p demo
sox -q -n -r 48000 -c 2 -b 24 demo/input.wav synth 4 sine 55 sine 82.5 gain -6 fade 0.05 4 0.2
"$render" --plugin "$HOME/.vst3/Emberline.vst3" --preset "Psy Bass Rolling" --align demo/input.wav demo/output.wav
echo "Rendered demo/output.wav"
