/*
 * Holds the factory bank as a constexpr table in which each row is one complete set of parameter
 * values in plain units, with no JUCE types involved. PresetManager::factory() copies the rows
 * into a vector, and applyFactory() picks one by index and sends its fields to the parameters one
 * by one. A row's position is therefore its identity: inserting or reordering rows changes what an
 * index selects.
 */
#pragma once

// The built-in presets: plain data, shared by the plug-in and the command-line host.

#include <cstddef>
#include <cstdint>

// The rows fill this aggregate by position, so the field order is part of the table's format.
// Swapping two of the float fields would still compile and silently exchange their values in all
// rows.
struct FactoryPreset
{
    // Points at a string literal, so copies of the struct share the text and nobody frees it. It
    // is decoded as UTF-8, and saveUserPreset() appends " (User)" to a typed name that equals it.
    const char* name;
    // The rows use 0 to 3; applyFactory() casts it to float because setParameterValue() takes
    // plain values as floats.
    std::int32_t type; // the "type" choice: the model's place in dsp/models/Models.h
    float drive;       // dB
    float tone;        // -1 .. +1
    float output;      // dB
    float mix;         // 0 .. 1
    // Rows with type 0 hold values below 1, from 0 in the first entry to 0.95; rows of the other
    // types all hold 1.
    float tubeHarm;    // 0 .. 1
};

namespace emberline
{
using FactoryPresetValues = ::FactoryPreset;

// Entry k is item id k + 1 in the preset box; entry 0 is what every new instance starts from.
inline constexpr FactoryPreset kFactoryPresetTable[] = {
    { "Init (Clean)", 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f },
    { "Uplifting Lead Glue", 1, 5.0f, 0.25f, -1.0f, 0.65f, 1.0f },
    { "Uplifting Supersaw Wide", 1, 7.0f, 0.35f, -2.0f, 0.55f, 1.0f },
    { "Uplifting Lead Warmth", 0, 6.0f, 0.15f, -1.0f, 0.55f, 0.85f },
    { "Uplifting Lead Presence", 0, 10.0f, 0.3f, -3.0f, 0.6f, 0.4f },
    { "Uplifting Pad Warm Bed", 0, 4.0f, 0.1f, 0.0f, 0.55f, 0.9f },
    { "Uplifting Pad Air", 1, 5.0f, 0.3f, -1.0f, 0.5f, 1.0f },
    { "Uplifting Atmos Glue", 2, 3.0f, 0.0f, 0.0f, 0.4f, 1.0f },
    { "Uplifting Pluck Attack", 3, 9.0f, 0.25f, -3.0f, 0.7f, 1.0f },
    { "Uplifting Arp Presence", 0, 8.0f, 0.3f, -2.0f, 0.55f, 0.5f },
    { "Uplifting Pluck Wide", 1, 7.0f, 0.35f, -2.0f, 0.6f, 1.0f },
    { "Uplifting Bass Roll", 1, 9.0f, -0.25f, -2.0f, 1.0f, 1.0f },
    { "Uplifting Bass Grit", 3, 12.0f, 0.15f, -3.0f, 0.8f, 1.0f },
    { "Uplifting Sub Warmth", 0, 10.0f, -0.5f, -3.0f, 0.85f, 0.95f },
    { "Uplifting Master Glue", 1, 3.0f, 0.05f, 0.0f, 1.0f, 1.0f },
    { "Uplifting Master Polish", 1, 2.0f, 0.1f, 0.0f, 0.6f, 1.0f },
    { "Psy Bass Rolling", 1, 11.0f, -0.2f, -2.0f, 1.0f, 1.0f },
    { "Psy Bass Acid Bite", 3, 16.0f, 0.25f, -4.0f, 0.85f, 1.0f },
    { "Psy Bass Full-On", 0, 14.0f, 0.1f, -3.5f, 0.9f, 0.6f },
    { "Psy Bass Progressive", 1, 8.0f, -0.15f, -1.0f, 0.75f, 1.0f },
    { "Psy Kick Punch", 3, 7.0f, 0.15f, -2.0f, 0.5f, 1.0f },
    { "Psy Kick Weight", 2, 11.0f, -0.35f, -3.0f, 0.7f, 1.0f },
    { "Psy Lead Screamer", 3, 18.0f, 0.3f, -5.0f, 0.7f, 1.0f },
    { "Psy Lead Squelch", 3, 20.0f, 0.2f, -6.0f, 0.85f, 1.0f },
    { "Psy Lead Warmth", 0, 12.0f, 0.15f, -3.0f, 0.65f, 0.7f },
    { "Psy FX Screamer", 3, 22.0f, 0.4f, -6.0f, 1.0f, 1.0f },
    { "Psy Riser Glue", 1, 10.0f, 0.3f, -3.0f, 0.7f, 1.0f },
    { "Prog Bass Warmth", 1, 7.0f, -0.2f, -1.0f, 0.85f, 1.0f },
    { "Prog Lead Smooth", 0, 8.0f, 0.2f, -2.0f, 0.6f, 0.8f },
    { "Prog Pad Nebula", 1, 5.0f, 0.25f, 0.0f, 0.55f, 1.0f },
    { "Prog Master Warm", 0, 3.0f, 0.1f, 0.0f, 0.65f, 0.95f },
    { "Tech Bass Grit", 3, 12.0f, 0.15f, -3.0f, 0.8f, 1.0f },
    { "Tech Kick Punch", 3, 8.0f, 0.1f, -2.0f, 0.55f, 1.0f },
    { "Tech Lead Presence", 0, 11.0f, 0.3f, -3.0f, 0.65f, 0.45f },
    { "Tech Perc Snap", 3, 10.0f, 0.3f, -4.0f, 0.6f, 1.0f },
    { "Snare Body Trance", 0, 9.0f, -0.15f, -2.0f, 0.85f, 0.85f },
    { "Snare Crack Trance", 3, 11.0f, 0.3f, -3.0f, 0.65f, 1.0f },
    { "Clap Presence", 3, 10.0f, 0.25f, -3.0f, 0.55f, 1.0f },
    { "Open Hat Smooth", 1, 5.0f, 0.3f, -1.0f, 0.6f, 1.0f },
    { "Open Hat Shimmer", 1, 4.0f, 0.45f, -1.0f, 0.45f, 1.0f },
    { "Closed Hat Bite", 0, 8.0f, 0.2f, -2.0f, 0.5f, 0.3f },
    { "Hat Metallic Air", 2, 6.0f, 0.4f, -1.0f, 0.45f, 1.0f },
    { "Vocal Body Trance", 0, 6.0f, -0.1f, -1.0f, 0.65f, 0.9f },
    { "Vocal Air Trance", 1, 4.0f, 0.3f, 0.0f, 0.45f, 1.0f },
    { "Master Glue (light)", 1, 3.0f, 0.0f, 0.0f, 1.0f, 1.0f },
    { "Master Glue Deep", 1, 4.0f, 0.0f, 0.0f, 0.85f, 1.0f },
    { "Master Tape Polish", 1, 2.0f, 0.1f, 0.0f, 0.5f, 1.0f },
    { "Master Warmth Subtle", 0, 3.0f, 0.1f, 0.0f, 0.7f, 0.95f },
    { "Supersaw Glue", 1, 6.0f, 0.2f, 0.0f, 0.7f, 1.0f },
    { "Rolling Bass Warmth", 2, 12.0f, -0.2f, -2.5f, 0.8f, 1.0f },
    { "Fat Sub", 2, 16.0f, -0.5f, -5.5f, 1.0f, 1.0f },
    { "Kick Punch", 3, 8.0f, 0.1f, -2.0f, 0.5f, 1.0f },
    { "Lead Bite", 0, 14.0f, 0.35f, -3.5f, 0.65f, 0.35f },
    { "Pad Air", 1, 4.0f, 0.4f, 0.0f, 0.5f, 1.0f },
    { "Hot Plucks", 3, 12.0f, 0.3f, -4.0f, 0.75f, 1.0f },
    { "Parallel Fat", 0, 18.0f, 0.0f, -4.0f, 0.4f, 0.9f },
    { "Acid Edge", 3, 22.0f, 0.2f, -6.0f, 1.0f, 1.0f },
    { "Vocal Warmth", 0, 5.0f, 0.1f, 0.0f, 0.6f, 0.95f },
};

// Array size over row size, so the count follows the table: 58 rows give valid indices 0 to 57.
inline constexpr std::size_t kNumFactoryPresets = sizeof (kFactoryPresetTable) / sizeof (kFactoryPresetTable[0]);
// Adding or removing a row stops the build until this number is changed too.
static_assert (kNumFactoryPresets == 58, "the factory bank holds 58 presets");
} // namespace emberline
