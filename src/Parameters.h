#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "ParameterIds.h"
#include "dsp/Drive.h"
#include "dsp/models/Models.h"

// The host-automatable parameters, one line each: the only place their names,
// ranges, defaults and choices are written. The layout, the audio thread's
// snapshot, preset loading, the window and the test fixtures read them here.
namespace Parameters
{
enum class Kind
{
    toggle, // a bool, off or on
    choice, // an item index
    number
};

// How the window's knob readout writes a value; hosts see the framework's own text.
enum class ValueText
{
    none,
    decibels,       // "8.0 dB"
    signedDecibels, // "+3.0 dB"
    percent,        // "100 %"
    signedPercent   // "+25 %"
};

struct Parameter
{
    const char* id;
    const char* name; // shown to the host
    Kind kind;
    float start, end, step; // plain range; a choice runs over its item indices
    float defaultValue;     // plain: a toggle's 0 or 1, a choice's item index
    const char* const* choices;
    int numChoices;
    const char* unitLabel; // null: none; "" an explicitly empty one
    ValueText valueText;

    constexpr int highestChoice() const noexcept { return numChoices - 1; }
};

inline constexpr const char* kOversamplingChoices[] = { "2x", "4x", "8x" };

template <std::size_t... M>
constexpr std::array<const char*, sizeof...(M)> modelNames (std::index_sequence<M...>) noexcept
{
    return { kModels[M].face.name... };
}

inline constexpr auto kModelChoices = modelNames (std::make_index_sequence<kNumModelTypes>());

// In the order hosts list them.
inline constexpr Parameter kAll[] = {
    { ParameterIds::bypass, "Bypass", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, nullptr, 0, nullptr, ValueText::none },
    { ParameterIds::type, "Type", Kind::choice, 0.0f, (float) (kNumModelTypes - 1), 1.0f, 0.0f, kModelChoices.data(),
      kNumModelTypes, nullptr, ValueText::none },
    { ParameterIds::drive, "Drive", Kind::number, 0.0f, kMaxDriveDb, 0.1f, 8.0f, nullptr, 0, "dB",
      ValueText::decibels },
    { ParameterIds::tone, "Tone", Kind::number, -1.0f, 1.0f, 0.01f, 0.0f, nullptr, 0, nullptr,
      ValueText::signedPercent },
    { ParameterIds::output, "Output", Kind::number, -12.0f, 12.0f, 0.1f, 0.0f, nullptr, 0, "dB",
      ValueText::signedDecibels },
    { ParameterIds::mix, "Mix", Kind::number, 0.0f, 1.0f, 0.01f, 1.0f, nullptr, 0, nullptr, ValueText::percent },
    { ParameterIds::oversampling, "Oversampling", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, kOversamplingChoices, 3,
      nullptr, ValueText::none },
    { ParameterIds::tubeHarm, "Tube Harm", Kind::number, 0.0f, 1.0f, 0.01f, 1.0f, nullptr, 0, "", ValueText::percent },
};

inline constexpr int kNumParameters = (int) std::size (kAll);

constexpr bool sameText (const char* a, const char* b) noexcept
{
    for (; *a != '\0' && *a == *b; ++a, ++b)
    {
    }

    return *a == *b;
}

// The position of an identifier in the table; -1 for one the plug-in does not have.
constexpr int indexOf (const char* id) noexcept
{
    for (int i = 0; i < kNumParameters; ++i)
        if (sameText (kAll[i].id, id))
            return i;

    return -1;
}

// The line of an identifier of the table.
constexpr const Parameter& find (const char* id) noexcept { return kAll[indexOf (id)]; }

constexpr float defaultOf (const char* id) noexcept { return find (id).defaultValue; }

static_assert (kNumParameters == (int) std::size (ParameterIds::all), "every identifier has its line");
} // namespace Parameters
