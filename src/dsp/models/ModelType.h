#pragma once

// A model by its position in the model table (dsp/models/Models.h), which is
// the order of the "type" choice; the table also gives the count,
// kNumModelTypes. The names are for code that means one model in particular
// (the engine's default, tests of one model); a new model needs none.
enum class ModelType : int
{
    Tube = 0,
    Tape = 1,
    Transformer = 2,
    Transistor = 3
};

// The model of a "type" index already limited to the table.
constexpr ModelType modelTypeAt (int index) noexcept { return static_cast<ModelType> (index); }

constexpr int indexOf (ModelType type) noexcept { return static_cast<int> (type); }
