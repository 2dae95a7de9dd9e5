#include "state/SafeXmlReader.h"

#include <expat.h>

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace SafeXmlReader
{
namespace
{
// "VC2!", as juce::AudioProcessor::copyXmlToBinary writes it.
constexpr juce::uint32 binaryStateMagic = 0x21324356;
constexpr int binaryStateHeaderBytes = 8;

// Builds the element tree while expat reads; the first fault or limit stops the parser for good.
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser p, const Limits& l)
        : parser (p),
          limits (l)
    {
        open.reserve ((size_t) limits.maxDepth);
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        // Entity declarations live in the DTD, so refusing it also refuses every entity
        // but the five predefined ones, and with them any expansion.
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        XML_SetEntityDeclHandler (parser, declareEntity);
    }

    std::unique_ptr<juce::XmlElement> read (const void* data, size_t numBytes)
    {
        const auto status = XML_Parse (parser, static_cast<const char*> (data), (int) numBytes, XML_TRUE);

        if (status != XML_STATUS_OK || refused || ! open.empty())
            return {};

        return std::move (root);
    }

private:
    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void openElement (const XML_Char* name, const XML_Char** attributes)
    {
        if (++elements > limits.maxElements || (int) open.size() >= limits.maxDepth)
            return refuse();

        int numAttributes = 0;

        for (auto** a = attributes; *a != nullptr; a += 2)
            ++numAttributes;

        if (numAttributes > limits.maxAttributesPerElement)
            return refuse();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

        // Expat has already refused duplicate names, so each set adds one attribute.
        for (auto** a = attributes; *a != nullptr; a += 2)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));

        auto* raw = element.get();

        if (open.empty())
            root = std::move (element);
        else
            open.back()->addChildElement (element.release());

        open.push_back (raw);
    }

    // Expat is C: nothing may be thrown through it, so running out of memory refuses the document.
    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<TreeBuilder*> (userData);

        if (self.refused)
            return;

        try
        {
            self.openElement (name, attributes);
        }
        catch (...)
        {
            self.refuse();
        }
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& self = *static_cast<TreeBuilder*> (userData);

        if (! self.refused && ! self.open.empty())
            self.open.pop_back();
    }

    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (userData)->refuse();
    }

    static void XMLCALL declareEntity (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                       const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (userData)->refuse();
    }

    XML_Parser parser;
    const Limits& limits;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;
    int elements = 0;
    bool refused = false;
};

// The characters XML 1.0 allows, as text or as a reference.
bool isXmlCharacter (juce::uint64 c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

// The framework's writer spells a control character in a preset name as "&#1;", which XML
// forbids and expat refuses; without this the plug-in could not read back its own state.
// Such references become U+FFFD. Returns false, leaving `copy` empty, when there is none.
bool replaceIllegalCharacterReferences (const char* text, size_t size, std::string& copy)
{
    static const char replacement[] = "&#xFFFD;";
    size_t copiedUpTo = 0;

    for (size_t i = 0; i + 3 < size; ++i)
    {
        if (text[i] != '&' || text[i + 1] != '#')
            continue;

        const bool hex = text[i + 2] == 'x';
        auto end = i + (hex ? 3 : 2);
        juce::uint64 value = 0;
        int digits = 0;

        for (; end < size; ++end, ++digits)
        {
            const auto c = text[end];
            const int digit = (c >= '0' && c <= '9')          ? c - '0'
                              : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                              : -1;

            if (digit < 0)
                break;

            // Past eight digits the value is out of range whatever follows.
            if (digits < 8)
                value = value * (hex ? 16u : 10u) + (juce::uint64) digit;
            else
                value = 0x110000;
        }

        if (digits == 0 || end >= size || text[end] != ';' || isXmlCharacter (value))
            continue;

        copy.append (text + copiedUpTo, i - copiedUpTo);
        copy.append (replacement);
        copiedUpTo = end + 1;
        i = end;
    }

    if (copiedUpTo == 0)
        return false;

    copy.append (text + copiedUpTo, size - copiedUpTo);
    return true;
}

struct ParserDeleter
{
    void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
};
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, const Limits& limits)
{
    if (data == nullptr || numBytes == 0 || numBytes > limits.maxBytes
        || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // Expat switches to UTF-16 on a byte-order mark or a zero byte at the start even when
    // told the encoding; none of these bytes can start UTF-8 text, so such data is foreign.
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < std::min<size_t> (numBytes, 2); ++i)
        if (bytes[i] == 0x00 || bytes[i] == 0xfe || bytes[i] == 0xff)
            return {};

    // Named here, the encoding overrides whatever the document declares: the text is UTF-8
    // or nothing, and expat refuses malformed, overlong and surrogate sequences.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    try
    {
        std::string repaired;

        if (replaceIllegalCharacterReferences (static_cast<const char*> (data), numBytes, repaired))
            return TreeBuilder (parser.get(), limits).read (repaired.data(), repaired.size());

        return TreeBuilder (parser.get(), limits).read (data, numBytes);
    }
    catch (...)
    {
        return {};
    }
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, int sizeInBytes, const Limits& limits)
{
    if (data == nullptr || sizeInBytes <= binaryStateHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryStateMagic)
        return {};

    auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    // A length past the end means the blob was cut short: better nothing than part of a state.
    if (length > (size_t) (sizeInBytes - binaryStateHeaderBytes))
        return {};

    // The framework's own reader stops at a zero byte, so a length that counts the
    // terminator still names the same text.
    while (length > 0 && bytes[binaryStateHeaderBytes + length - 1] == 0)
        --length;

    return parse (bytes + binaryStateHeaderBytes, length, limits);
}
} // namespace SafeXmlReader
