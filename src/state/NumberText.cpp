#include "state/NumberText.h"

namespace NumberText
{
namespace
{
// Nine digits cannot overflow the framework's int, yet exceed any double's exponent.
constexpr int maxExponentDigits = 9;
} // namespace

juce::String withBoundedExponent (const juce::String& text)
{
    // The same walk as the framework's reader: white space, sign, digits with one point.
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    bool decimalPointFound = false, digitFound = false;

    for (;; ++p)
    {
        if (p.isDigit())
        {
            digitFound = true;
            continue;
        }

        if (*p == '.' && ! decimalPointFound)
        {
            decimalPointFound = true;
            continue;
        }

        break;
    }

    // Without digits ahead of it the framework reads 0 and never looks at an exponent.
    if (! digitFound || (*p != 'e' && *p != 'E'))
        return text;

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    const auto digitsStart = p;

    while (*p == '0')
        ++p;

    int significantDigits = 0;

    for (; p.isDigit(); ++p)
        ++significantDigits;

    if (significantDigits <= maxExponentDigits)
        return text;

    const auto start = text.getCharPointer();
    return juce::String (start, digitsStart) + juce::String::repeatedString ("9", maxExponentDigits) + juce::String (p);
}

double read (const juce::String& text) { return withBoundedExponent (text).getDoubleValue(); }

void boundValueExponents (juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
    {
        if (! child->hasAttribute ("value"))
            continue;

        const auto text = child->getStringAttribute ("value");
        const auto bounded = withBoundedExponent (text);

        if (bounded != text)
            child->setAttribute ("value", bounded);
    }
}
} // namespace NumberText
