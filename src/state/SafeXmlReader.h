#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// Reads saved states and preset files, which come from outside and may be damaged or
// hostile: an expat parser with DTDs refused, strict UTF-8 and limits far above the
// documents the plug-in writes (two levels, nine elements, two attributes each).
// Anything it cannot read as one complete document within the limits yields nothing.
// Text between elements means nothing in either format and is not kept. A reference to a
// character that XML forbids, as the framework writes a control character, reads as U+FFFD.
namespace SafeXmlReader
{
struct Limits
{
    size_t maxBytes = 1 << 20;
    int maxDepth = 16;
    int maxElements = 512;
    int maxAttributesPerElement = 32;
};

// The bytes as one UTF-8 XML document, or nullptr.
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, const Limits& limits = {});

// The framework's XML-in-binary state form: the magic number, the little-endian length
// of the text, the text. The length must fit inside the data; bytes after the text
// (the framework's terminating zero) are not read.
std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, const Limits& limits = {});
} // namespace SafeXmlReader
