#pragma once

// The identifiers of the host-automatable parameters: the names hosts, saved
// states and preset files know them by. Plain C++, so the tools that only load
// the bundle can spell them too.
namespace ParameterIds
{
inline constexpr const char* bypass = "bypass";
inline constexpr const char* type = "type";
inline constexpr const char* drive = "drive";
inline constexpr const char* tone = "tone";
inline constexpr const char* output = "output";
inline constexpr const char* mix = "mix";
inline constexpr const char* oversampling = "oversampling";
inline constexpr const char* tubeHarm = "tubeHarm";

// In the order the plug-in lists them.
inline constexpr const char* all[] = { bypass, type, drive, tone, output, mix, oversampling, tubeHarm };
} // namespace ParameterIds
