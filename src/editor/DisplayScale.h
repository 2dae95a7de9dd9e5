#pragma once

#include <juce_core/juce_core.h>

// The screen's pixel scale as the desktop sets it for X11 programs: the Xft.dpi resource
// over 96 dpi. Used where the host gives the window no scale of its own.
namespace DisplayScale
{
// The scale an X resource database's text sets ("Xft.dpi:\t192" gives 2); 1 where it
// sets none or an unusable one, at most 4.
float fromResources (const juce::String& resourceText);

// The scale of the X display this process draws on (DISPLAY); 1 where there is none.
float ofCurrentDisplay();
} // namespace DisplayScale
