#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace HVX
{

// The product's seven colours; everything the editor draws picks from these.
namespace Col
{
inline const juce::Colour bg { 0xff0b0b0f };
inline const juce::Colour panel { 0xff111111 };
inline const juce::Colour metalLight { 0xffd9d9d9 };
inline const juce::Colour metalDark { 0xffb8b8b8 };
inline const juce::Colour gold { 0xfff2b705 };
inline const juce::Colour goldBright { 0xffffe600 };
inline const juce::Colour text { 0xffeaeaea };
} // namespace Col

// The one font recipe: the default sans-serif face at a height, bold or plain,
// with extra letter spacing.
inline juce::Font makeFont (float height, bool bold, float kerning)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor (kerning);
}

} // namespace HVX
