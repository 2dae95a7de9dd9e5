#pragma once

// 32-bit float WAV files, the one format the LV2 test host reads and writes.

#include <string>
#include <vector>

namespace emberline::lv2host
{

struct FloatAudio
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels; // equal lengths

    size_t numFrames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// Reads a 32-bit float WAV (plain or extensible header); error says why not.
bool readFloatWav (const std::string& path, FloatAudio& audio, std::string& error);

bool writeFloatWav (const std::string& path, const FloatAudio& audio, std::string& error);

} // namespace emberline::lv2host
