#pragma once

// The four saturation models, in the order of the "type" choice (the
// parameter stores the index, 0 to 3).
enum class ModelType
{
    Tube = 0,
    Tape = 1,
    Transformer = 2,
    Transistor = 3
};

inline constexpr int kNumModelTypes = 4;

// The model of a "type" index already limited to 0..3.
constexpr ModelType modelTypeAt (int index) noexcept { return static_cast<ModelType> (index); }

constexpr int indexOf (ModelType type) noexcept { return static_cast<int> (type); }
