/*
 * Finds the desktop's scale in the X resource text. ofCurrentDisplay() fetches the text through
 * functions looked up at run time and passes it to fromResources(), which only parses. A missing
 * library, function, display or text gives a scale of 1.
 */
#include "editor/DisplayScale.h"

namespace DisplayScale
{
float fromResources (const juce::String& resourceText)
{
    for (const auto& line : juce::StringArray::fromLines (resourceText))
    {
        const auto trimmed = line.trim();

        // Only blanks may stand between the name and its colon, so a longer name with the same
        // start is passed over.
        if (! trimmed.startsWith ("Xft.dpi")
            || ! trimmed.fromFirstOccurrenceOf ("Xft.dpi", false, false).trimStart().startsWithChar (':'))
            continue;

        const auto value = trimmed.fromFirstOccurrenceOf (":", false, false).trim();

        if (value.isEmpty() || ! value.containsOnly ("0123456789."))
            return 1.0f;

        const auto dpi = value.getFloatValue();
        // Never below 1: 72 dpi gives 1, 144 gives 1.5, and 480 stops at 4.
        return dpi > 96.0f ? juce::jmin (dpi / 96.0f, 4.0f) : 1.0f;
    }

    return 1.0f;
}

float ofCurrentDisplay()
{
    // The framework loads Xlib at run time too; so does this, so the module keeps no
    // link-time dependency on it.
    juce::DynamicLibrary xlib;

    if (! xlib.open ("libX11.so.6"))
        return 1.0f;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using ResourceManagerString = char* (*) (void*);

    auto openDisplay = reinterpret_cast<OpenDisplay> (xlib.getFunction ("XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (xlib.getFunction ("XCloseDisplay"));
    auto resourceManagerString = reinterpret_cast<ResourceManagerString> (xlib.getFunction ("XResourceManagerString"));

    if (openDisplay == nullptr || closeDisplay == nullptr || resourceManagerString == nullptr)
        return 1.0f;

    auto* display = openDisplay (nullptr);

    if (display == nullptr)
        return 1.0f;

    // Xlib owns this text and frees it with the display, so it is parsed before the close.
    const auto* resources = resourceManagerString (display);
    const auto scale = resources != nullptr ? fromResources (juce::String::fromUTF8 (resources)) : 1.0f;
    closeDisplay (display);
    return scale;
}
} // namespace DisplayScale
