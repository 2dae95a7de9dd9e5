/*
 * Exercises an XML reader with two entries, one for plain bytes and one for the framework's binary
 * form, which wraps the text in a magic and a length. Small builders make documents of a chosen
 * depth, width or declared length, and the tests compare the result with the framework's own
 * parser, with literal values, or with null for a refusal. Refusal is all or nothing: a damaged or
 * oversized document yields no partial tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "PluginProcessor.h"
#include "state/SafeXmlReader.h"

namespace
{
// The size is passed explicitly, so a zero byte inside the text reaches the reader instead of
// ending it.
std::unique_ptr<juce::XmlElement> parseText (const std::string& text, const SafeXmlReader::Limits& limits = {})
{
    return SafeXmlReader::parse (text.data(), text.size(), limits);
}

std::string repeated (const std::string& piece, int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += piece;

    return result;
}

// The root counts as a level: nested (2) is <a><a></a></a>.
std::string nested (int depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); }

// The names a0, a1 and so on are distinct, so a refusal comes from the count and not from the rule
// against duplicate attributes.
std::string withAttributes (int count)
{
    std::string text = "<PARAMS";

    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"x\"";

    return text + "/>";
}

// The root is one of the counted elements, so a count of 3 gives the root and two children.
std::string withElements (int count) { return "<PARAMS>" + repeated ("<PARAM/>", count - 1) + "</PARAMS>"; }

// The framework's XML-in-binary form around any text, with the length it declares.
std::string framed (const std::string& text, juce::uint32 declaredLength,
                    const std::string& after = std::string (1, '\0'))
{
    std::string blob = "VC2!";

    // The length goes out lowest byte first: 20 becomes the bytes 14 00 00 00 in hexadecimal. It
    // is taken from the argument, not from the text, so a test can declare a length that does not
    // match.
    for (int shift = 0; shift < 32; shift += 8)
        blob += (char) ((declaredLength >> shift) & 0xff);

    return blob + text + after;
}

// The honest frame: the declared length leaves out the terminating zero that follows the text.
std::string framed (const std::string& text) { return framed (text, (juce::uint32) text.size()); }

std::unique_ptr<juce::XmlElement> parseBlob (const std::string& blob)
{
    return SafeXmlReader::parseBinary (blob.data(), (int) blob.size());
}

// One line and no header, so that indentation and the XML declaration cannot make two equal trees
// differ.
juce::String documentText (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

TEST (SafeXmlReader, ReadsWhatThePluginWritesAsTheFrameworkDoes)
{
    // The processor's own tree, with a name that needs every kind of escape.
    SaturatorProcessor processor;
    // Holds quotes, an ampersand, angle brackets, a two-byte and a four-byte UTF-8 sequence, and a
    // line break, which a parser would turn into a space if it were not written as a reference.
    const auto name = juce::String (juce::CharPointer_UTF8 ("\"Fu\xc3\xa9go\" <&> \xf0\x9f\x94\xa5\n"));
    auto state = processor.apvts.copyState().createXml();
    state->setAttribute ("presetName", name);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state, blob);

    const auto expected = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    const auto read = SafeXmlReader::parseBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (expected, nullptr);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (documentText (*read), documentText (*expected));
    // Checked against the original string as well, since agreeing with the framework alone would
    // not show that the name survived.
    EXPECT_EQ (read->getStringAttribute ("presetName"), name);

    // A preset file as the writer lays it out: declaration, CR LF, indentation.
    juce::MemoryBlock preset;
    const auto fixture = juce::File (EMBERLINE_SOURCE_DIR).getChildFile ("tests/presets/fixtures/Night Drive.hxsat");
    ASSERT_TRUE (fixture.loadFileAsData (preset));
    const auto presetRead = SafeXmlReader::parse (preset.getData(), preset.getSize());
    ASSERT_NE (presetRead, nullptr);
    EXPECT_EQ (documentText (*presetRead), documentText (*juce::parseXML (fixture)));
    // A fixed count, so the comparison above cannot pass on two equally empty trees.
    EXPECT_EQ (presetRead->getNumChildElements(), 8);
}

TEST (SafeXmlReader, AcceptsWellFormedDocuments)
{
    // Each document has a="1" on a PARAMS root and at most one <PARAM/>, because the loop checks
    // exactly these.
    const std::pair<const char*, std::string> cases[] = {
        { "byte-order mark", "\xef\xbb\xbf<PARAMS a=\"1\"/>" },
        { "declaration naming another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PARAMS a=\"1\"/>" },
        { "comments, instructions and text are skipped",
          "<PARAMS a=\"1\">text<!-- c --><?x y?><![CDATA[<z/>]]><PARAM/></PARAMS>" },
        { "white space around the root", "\r\n  <PARAMS a=\"1\"><PARAM/></PARAMS>\n\n" },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        const auto xml = parseText (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PARAMS");
        EXPECT_EQ (xml->getStringAttribute ("a"), "1");
        // The expected count comes from the text itself. The <z/> inside the CDATA section is
        // character data and must not be counted as a child.
        EXPECT_EQ (xml->getNumChildElements(), text.find ("<PARAM/>") != std::string::npos ? 1 : 0);

        // The framework keeps text as child elements of its own kind, so skipped text has to leave
        // none behind.
        for (const auto* child : xml->getChildIterator())
            EXPECT_FALSE (child->isTextElement());
    }

    // References resolve to the characters they name.
    const auto xml = parseText ("<r v=\"&lt;&amp;&gt;&quot;&apos;&#10;&#x1F525;\xc3\xa9\"/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("v"),
               juce::String (juce::CharPointer_UTF8 ("<&>\"'\n\xf0\x9f\x94\xa5\xc3\xa9")));

    // The framework writes a control character as a reference that XML forbids; those read as U+FFFD.
    const auto replacement = juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
    // An empty expected value marks a document to be refused. In the last one the first three
    // references are allowed characters, and only the missing semicolon after &#1 is wrong. The
    // middle one has seven references, hence seven replacements: 55296 is the first surrogate,
    // 1114112 is one past U+10FFFF, and the twenty-digit number does not fit in 64 bits, so it
    // must not wrap round to a valid character.
    const std::pair<const char*, juce::String> forbidden[] = {
        { "<r v=\"a&#1;b\"/>", "a" + replacement + "b" },
        { "<r v=\"&#0;&#x1f;&#65534;&#xFFFF;&#55296;&#1114112;&#99999999999999999999;\"/>",
          juce::String::repeatedString (replacement, 7) },
        { "<r v=\"&#9;&#x20;&#1114111;&#1\"/>", {} },
    };

    for (const auto& [text, value] : forbidden)
    {
        SCOPED_TRACE (text);
        const auto read = parseText (text);

        if (value.isEmpty())
        {
            EXPECT_EQ (read, nullptr) << "an unterminated reference stays an error";
            continue;
        }

        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getStringAttribute ("v"), value);
    }

    // Whatever the framework's writer makes of a name, the reader gives it back, control characters aside.
    juce::String everyCharacter;

    // Starts at 1 because a zero would end the string, and stops well below the surrogates, which
    // are not characters.
    for (juce::juce_wchar c = 1; c < 0x3000; ++c)
        everyCharacter += juce::String::charToString (c);

    juce::XmlElement written ("PARAMS");
    written.setAttribute ("presetName", everyCharacter);
    const auto text = written.toString().toStdString();
    const auto read = parseText (text);
    ASSERT_NE (read, nullptr);
    const auto name = read->getStringAttribute ("presetName");
    // A forbidden character is replaced one for one, so the lengths must agree; the loop below
    // relies on that to compare by index.
    ASSERT_EQ (name.length(), everyCharacter.length());

    // A difference is accepted only where a character below 0x20 came back as U+FFFD.
    for (int i = 0; i < name.length(); ++i)
        if (name[i] != everyCharacter[i])
            EXPECT_TRUE (name[i] == 0xfffd && everyCharacter[i] < 0x20) << "character " << (int) everyCharacter[i];
}

TEST (SafeXmlReader, RefusesAnythingButOneCompleteDocument)
{
    // Texts with zero bytes give std::string their length, since a bare literal would be cut at
    // the first zero. For example, the attribute holding a zero is 15 bytes long, counting that
    // zero.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "white space only", " \r\n" },
        { "plain text", "drive = 20" },
        { "cut inside the root's start tag", "<PARAMS presetName=\"Warm\"" },
        { "root left open", "<PARAMS><PARAM/>" },
        { "two roots", "<PARAMS/><PARAMS/>" },
        { "text after the root", "<PARAMS/>x" },
        { "mismatched end tag", "<PARAMS></PARAM>" },
        { "duplicate attribute", "<PARAMS a=\"1\" a=\"2\"/>" },
        { "bare ampersand", "<PARAMS a=\"&\"/>" },
        { "zero byte inside", std::string ("<PARAMS a=\"\0\"/>", 15) },
        { "zero byte after the root", std::string ("<PARAMS/>\0", 10) },
        // Hung the framework's parser: an instruction followed by text in an open element.
        { "instruction then text, state", "<PARAMS><?x?>y" },
        { "instruction then text, preset", "<a><?x?>y" },
        // Every declaration is refused, and with it every entity but the predefined five.
        { "document type", "<!DOCTYPE PARAMS><PARAMS/>" },
        { "self-referencing entity", "<!DOCTYPE PARAMS [<!ENTITY a \"x&a;\">]><PARAMS presetName=\"&a;\"/>" },
        { "expanding entities",
          "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><r v=\"&b;\"/>" },
        { "external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"/etc/hostname\">]><r v=\"&x;\"/>" },
        { "external document type", "<!DOCTYPE r SYSTEM \"/etc/hostname\"><r/>" },
        { "undeclared entity", "<r v=\"&x;\"/>" },
        // Strict UTF-8.
        { "stray continuation byte", "<r v=\"\x80\"/>" },
        { "overlong encoding", "<r v=\"\xc0\xbc\"/>" },
        { "overlong three bytes", "<r v=\"\xe0\x80\xbc\"/>" },
        { "surrogate", "<r v=\"\xed\xa0\x80\"/>" },
        { "beyond U+10FFFF", "<r v=\"\xf4\x90\x80\x80\"/>" },
        { "sequence cut at the end", "<r/>\xf0\x9f" },
        { "Latin-1 byte", "<r v=\"caf\xe9\"/>" },
        { "UTF-16 with byte-order mark", std::string ("\xff\xfe<\0r\0/\0>\0", 10) },
        { "UTF-16 big-endian with byte-order mark", std::string ("\xfe\xff\0<\0r\0/\0>", 10) },
        { "UTF-16 without byte-order mark", std::string ("<\0r\0/\0>\0", 8) },
        { "UTF-16 big-endian without byte-order mark", std::string ("\0<\0r\0/\0>", 8) },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (parseText (text), nullptr);
    }
}

TEST (SafeXmlReader, LimitsHoldAtTheirValueAndRefuseOneMore)
{
    const SafeXmlReader::Limits limits;

    // Each row pairs a document exactly at a limit with one that is a single step over it. For
    // bytes, <r> and </r> take 7, so maxBytes - 7 spaces fill the limit exactly and one more space
    // exceeds it.
    const std::tuple<const char*, std::string, std::string> cases[] = {
        { "depth", nested (limits.maxDepth), nested (limits.maxDepth + 1) },
        { "elements", withElements (limits.maxElements), withElements (limits.maxElements + 1) },
        { "attributes", withAttributes (limits.maxAttributesPerElement),
          withAttributes (limits.maxAttributesPerElement + 1) },
        { "bytes", "<r>" + std::string (limits.maxBytes - 7, ' ') + "</r>",
          "<r>" + std::string (limits.maxBytes - 6, ' ') + "</r>" },
    };

    for (const auto& [what, atLimit, beyond] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_NE (parseText (atLimit), nullptr);
        EXPECT_EQ (parseText (beyond), nullptr);
    }

    // Attributes are counted per element: many elements may each carry the most.
    std::string wide = "<PARAMS>";

    // Eight children at the limit hold eight times the permitted number between them, so a counter
    // that was not reset for each element would refuse this.
    for (int i = 0; i < 8; ++i)
        wide += withAttributes (limits.maxAttributesPerElement);

    EXPECT_NE (parseText (wide + "</PARAMS>"), nullptr);

    // The caller's limits, not the defaults.
    EXPECT_EQ (parseText (nested (3), { 1 << 20, 2, 512, 32 }), nullptr);
    // The second value is the depth, here 2: three levels are refused above and two are still
    // read.
    EXPECT_NE (parseText (nested (2), { 1 << 20, 2, 512, 32 }), nullptr);
}

TEST (SafeXmlReader, HostileSizesAreRefusedQuickly)
{
    // 40,000 levels overflowed the framework parser's stack; 100,000 root attributes made every save take 43 s.
    EXPECT_EQ (parseText (nested (40000)), nullptr);
    EXPECT_EQ (parseText (withAttributes (100000)), nullptr);
    // Each child is short and well formed, but with the root they make 20,001 elements in about
    // 600,000 bytes, so only the total can be the reason to refuse.
    EXPECT_EQ (parseText ("<PARAMS>" + repeated ("<PARAM id=\"drive\" value=\"20\"/>", 20000) + "</PARAMS>"), nullptr);
}

TEST (SafeXmlReader, BinaryFormNeedsItsWholeDeclaredLength)
{
    const std::string text = "<PARAMS presetName=\"Warm\"><PARAM id=\"drive\" value=\"20\"/></PARAMS>";
    const auto length = (juce::uint32) text.size();

    // Bytes beyond the declared length are ignored. A length that counts the terminator is
    // accepted too, so that zero has to be dropped before parsing, where a zero byte is an error.
    const std::pair<const char*, std::string> accepted[] = {
        { "as the framework writes it", framed (text) },
        { "without the terminating zero", framed (text, length, "") },
        { "with bytes after the terminator",
          framed (text, length, std::string ("\0\0\0\0\0\0\0\0JUCEPrivateData", 23)) },
        { "length counting the terminator", framed (text, length + 1) },
    };

    for (const auto& [what, blob] : accepted)
    {
        SCOPED_TRACE (what);
        const auto xml = parseBlob (blob);
        ASSERT_NE (xml, nullptr);
        // The text is already in the single-line form that documentText produces, so it can be
        // compared directly.
        EXPECT_EQ (documentText (*xml), juce::String (text));
    }

    // The declared length must fit in the data and must cover a complete document. Cutting at 8 +
    // 15 keeps the header and "<PARAMS presetN"; a length of 20 ends just after the opening quote
    // of the name. The length 0xffffffff would be -1 as a signed number, and adding the 8 header
    // bytes in 32 bits would wrap to 7, so either slip would let it pass a size check.
    const std::pair<const char*, std::string> refused[] = {
        { "header only", framed ("", 0, "") },
        { "eight bytes", framed ("", length, "") },
        { "zero length", framed (text, 0) },
        { "only terminators", framed (std::string (4, '\0'), 4) },
        { "wrong magic", "VC3!" + framed (text).substr (4) },
        // A cut blob used to parse as far as it went: an empty root, all parameters at their defaults.
        { "cut inside the root's start tag", framed (text, length, "").substr (0, 8 + 15) },
        { "cut before the end", framed (text, length, "").substr (0, 8 + text.size() - 1) },
        { "length one past the data", framed (text, length + 1, "") },
        { "length of 4 GiB", framed (text, 0xffffffffu) },
        { "length naming only part of the text", framed (text, 20) },
        // The framework's parser read past the end of this one.
        { "invalid UTF-8 in a child's place", framed ("<N>\xff") },
    };

    for (const auto& [what, blob] : refused)
    {
        SCOPED_TRACE (what);
        EXPECT_EQ (parseBlob (blob), nullptr);
    }

    // A null pointer is refused even with a positive size, before the header is read.
    EXPECT_EQ (SafeXmlReader::parseBinary (nullptr, 100), nullptr);
    // The pointer is valid here, so the negative size alone must cause the refusal; converted to
    // an unsigned type it would become a huge length.
    EXPECT_EQ (SafeXmlReader::parseBinary (framed (text).data(), -1), nullptr);
}
