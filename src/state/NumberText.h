#pragma once

#include <juce_core/juce_core.h>

// Values in saved states and preset files are decimal text that the framework turns into
// numbers. Its reader adds up an exponent in an int without a bound, so an exponent of ten
// or more digits overflows (undefined behaviour; in practice 1e4294967297 reads as 10).
// These bound such an exponent first, which gives what the text means: infinity for a
// huge exponent, zero for a hugely negative one. Any other text is left exactly as it is.
namespace NumberText
{
// The text with an overlong exponent replaced by one of nine digits; otherwise the text itself.
juce::String withBoundedExponent (const juce::String& text);

// The number the text starts with, as juce::String::getDoubleValue reads it; 0 when none.
double read (const juce::String& text);

// Bounds the "value" attribute of every direct child, where the parameter tree reads it.
void boundValueExponents (juce::XmlElement& root);
} // namespace NumberText
