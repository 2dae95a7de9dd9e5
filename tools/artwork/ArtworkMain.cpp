#include "ArtCommon.h"
#include "Artwork.h"

#include <iostream>

// Redraws the five embedded images into the folder given as the first argument;
// with a second argument, also writes a contact sheet of them there.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: emberline-artwork <resources folder> [contact sheet png]\n";
        return 2;
    }

    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    const auto emblem = art::drawEmblem();
    const auto wordmark = art::drawWordmark();
    const auto panel = art::drawPanel();
    const auto knobs = art::drawKnobStrip();
    const auto vu = art::drawVuStrip();

    const std::pair<const char*, const juce::Image*> files[] = { { "logo_hvx.png", &emblem },
                                                                 { "logo_halvex.png", &wordmark },
                                                                 { "panel_metal.png", &panel },
                                                                 { "knob_strip.png", &knobs },
                                                                 { "vu_meter.png", &vu } };

    for (const auto& [name, image] : files)
    {
        if (! art::writePng (*image, dir.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }

        std::cout << name << "  " << image->getWidth() << " x " << image->getHeight() << "\n";
    }

    if (argc > 2)
    {
        const auto sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

        if (! art::writePng (art::drawContactSheet (panel, knobs, vu, wordmark, emblem), sheetFile))
        {
            std::cerr << "cannot write " << sheetFile.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
