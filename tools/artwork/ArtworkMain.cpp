/*
 * Command-line driver that renders the artwork and stores it as PNG files. The pictures at normal
 * size are drawn first and kept, because the contact sheet is composed from them at the end. The
 * doubled versions are drawn and written one after another. The first failed write ends the run
 * with exit code 1, leaving the files already written in place; a missing folder argument gives 2.
 */
#include "ArtCommon.h"
#include "Artwork.h"

#include <iostream>

// Redraws the five embedded images, and each at twice its size, into the folder given as
// the first argument;
// with a second argument, also writes a contact sheet of them there.
int main (int argc, char** argv)
{
    // Keeps JUCE initialised until main returns, so it must be declared before any image or font
    // is used.
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: emberline-artwork <resources folder> [contact sheet png]\n";
        return 2;
    }

    // An absolute argument is taken as it stands; a relative one is resolved against the working
    // directory.
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // A folder that already exists counts as success.
    if (! dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    const auto emblem = emberline::art::drawEmblem();
    const auto wordmark = emberline::art::drawWordmark();
    const auto panel = emberline::art::drawPanel();
    const auto knobs = emberline::art::drawKnobStrip();
    const auto vu = emberline::art::drawVuStrip();

    // The table points at the local images above, so they must outlive the loop.
    const std::pair<const char*, const juce::Image*> files[] = { { "logo_hvx.png", &emblem },
                                                                 { "logo_halvex.png", &wordmark },
                                                                 { "panel_metal.png", &panel },
                                                                 { "knob_strip.png", &knobs },
                                                                 { "vu_meter.png", &vu } };

    for (const auto& [name, image] : files)
    {
        if (! emberline::art::writePng (*image, dir.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }

        std::cout << name << "  " << image->getWidth() << " x " << image->getHeight() << "\n";
    }

    // The same art at twice the size, for screens with two pixels per point.
    const std::pair<const char*, juce::Image (*) (int)> twice[] = {
        { "logo_hvx_2x.png", emberline::art::drawEmblem },
        { "logo_halvex_2x.png", emberline::art::drawWordmark },
        { "panel_metal_2x.png", emberline::art::drawPanel },
        { "knob_strip_2x.png", emberline::art::drawKnobStrip },
        { "vu_meter_2x.png", emberline::art::drawVuStrip }
    };

    // Each image is released before the next is drawn, which limits peak memory: the doubled knob
    // strip alone is 300 x 38400 pixels.
    for (const auto& [name, draw] : twice)
    {
        const auto image = draw (2);

        if (! emberline::art::writePng (image, dir.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }

        std::cout << name << "  " << image.getWidth() << " x " << image.getHeight() << "\n";
    }

    if (argc > 2)
    {
        // This path is resolved against the working directory, not against the resources folder.
        const auto sheetFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

        if (! emberline::art::writePng (emberline::art::drawContactSheet (panel, knobs, vu, wordmark, emblem),
                                        sheetFile))
        {
            std::cerr << "cannot write " << sheetFile.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
