/*
 * Checks three layers of number handling: reading text as a double, bounding the exponent inside a
 * text, and applying that bound to the value attributes of an XML root's direct children. Inputs
 * are literal tables or a small parsed document. Comparisons are exact, with no tolerance, so a
 * single changed bit or character fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/NumberText.h"

TEST (NumberText, ReadsAsTheFrameworkDoesWithExponentsOfAnyLength)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    const std::pair<const char*, double> cases[] = {
        { "17.30000114440918", 17.30000114440918 },
        { "  -7.5", -7.5 },
        { "+2.5e3", 2500.0 },
        { "1E-3", 0.001 },
        { "12e", 12.0 },
        { "0.5 dB", 0.5 },
        { "loud", 0.0 },
        { "", 0.0 },
        { "1e999", inf },
        { "-inf", -inf },
        // Ten digits and more used to overflow the exponent: 1e4294967297 read as 10.
        { "1e4294967297", inf },
        { "-1e4294967297", -inf },
        { "1e-4294967297", 0.0 },
        { "4.2e300000143051147", inf },
        { "1e99999999999999999999999999999999999999", inf },
        // Leading zeros are not digits of the exponent.
        { "1e00000000000000000005", 1.0e5 },
    };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (NumberText::read (text), expected);
    }

    // NaN compares unequal to itself, so this case cannot sit in the table above, which uses
    // EXPECT_EQ.
    EXPECT_TRUE (std::isnan (NumberText::read ("nan")));
}

TEST (NumberText, LeavesEveryOtherTextAsItIs)
{
    // "1e123456789" has nine exponent digits, the most that stay untouched; "e12345678901" has no
    // number before its exponent.
    for (const auto* text : { "1.0", "17.30000114440918", "-0.4200000166893005", "1e308", "1e123456789", "e12345678901",
                              "abc", "Nacht W\xc3\xa4rme", "" })
    {
        const auto string = juce::String::fromUTF8 (text);
        EXPECT_EQ (NumberText::withBoundedExponent (string), string) << text;
    }

    // The zeros go and eleven digits become nine nines; the spaces, sign, capital E and suffix
    // survive.
    EXPECT_EQ (NumberText::withBoundedExponent ("  -2.5E+00012345678901 dB"), "  -2.5E+999999999 dB");
}

TEST (NumberText, BoundsOnlyTheValuesOfDirectChildren)
{
    auto root = juce::parseXML (
        R"(<PARAMS presetName="1e12345678901"><PARAM id="drive" value="1e12345678901"/>)"
        R"(<PARAM id="mix" value="0.5"/><G><PARAM id="tone" value="1e12345678901"/></G></PARAMS>)");
    ASSERT_NE (root, nullptr);

    NumberText::boundValueExponents (*root);

    // A name may look like a number, so it must not be rewritten.
    EXPECT_EQ (root->getStringAttribute ("presetName"), "1e12345678901");
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("value"), "1e999999999");
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("value"), "0.5");
    EXPECT_EQ (root->getChildElement (2)->getChildElement (0)->getStringAttribute ("value"), "1e12345678901");
}
