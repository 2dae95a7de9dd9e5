/*
 * Drives the built plug-in through its real window: input goes to the display as pointer and key
 * events, and results are read back as pixels, parameter values and saved state. SetUp loads and
 * prepares the instance, then opens the window on it; teardown runs in the opposite order. The
 * plug-in and the test share one message loop, so the input helpers pump messages after what they
 * send, and the free functions at the end judge the screenshots.
 */
#include "WindowTestSupport.h"

#include <cmath>
#include <filesystem>

namespace emberline::windowtest
{

juce::File builtBundle()
{
    return juce::File (juce::String (std::filesystem::weakly_canonical (EMBERLINE_VST3_PATH).string()));
}

ScopedConfigHome::ScopedConfigHome()
    : root (juce::File::createTempFile ("emberline-window-config"))
{
    if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
    {
        previous = old;
        hadPrevious = true;
    }

    // createTempFile only picks an unused name, so the folder has to be made here.
    root.createDirectory();
    setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
}

ScopedConfigHome::~ScopedConfigHome()
{
    // A variable that was unset is removed again, since an empty value is not the same as none.
    if (hadPrevious)
        setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");

    root.deleteRecursively();
}

// Only the root is created by the constructor; the folders below it may not exist yet.
juce::File ScopedConfigHome::presetFolder() const
{
    return root.getChildFile ("Halvex").getChildFile ("Emberline").getChildFile ("Presets");
}

void WindowTest::SetUp()
{
    ASSERT_NE (display, nullptr);

    juce::String error;
    plugin = HostedPlugin::load (builtBundle(), sampleRate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->setChannels (2));
    plugin->prepare (sampleRate, blockSize);

    openWindow();
}

// The window goes first because it was built on the plug-in's instance. GoogleTest also calls this
// after a fatal failure in SetUp.
void WindowTest::TearDown()
{
    closeWindow();
    plugin.reset();
}

void WindowTest::openWindow()
{
    window = std::make_unique<PluginWindow> (plugin->getInstance(), juce::Point<int> { 40, 30 }, contentScale);
    ASSERT_TRUE (window->hasEditor());
    // A positive expectedScale wins over the scale passed to the window: contentScale 1 with
    // expectedScale 2 must give 2000 by 1120.
    const auto scale = expectedScale > 0.0f ? expectedScale : contentScale;
    const auto expected = (juce::Rectangle<float> (1000.0f, 560.0f) * scale).toNearestInt();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->getScreenBounds().getWidth() == expected.getWidth(); }, 3000));
    ASSERT_EQ (window->getScreenBounds().getWidth(), expected.getWidth());
    ASSERT_EQ (window->getScreenBounds().getHeight(), expected.getHeight());

    // Shown once the background's metal is on the screen, not the top-level's black.
    const auto painted = pumpMessagesUntil (
        [this] {
            // Both points are in screenshot pixels and are not scaled: at scale 2, (500, 200) is
            // (250, 100) in the layout.
            const auto shot = screenshot();
            return shot.isValid() && shot.getPixelAt (500, 200).getBrightness() > 0.0f
                   && shot.getPixelAt (30, 200).getBrightness() > 0.0f;
        },
        5000);
    ASSERT_TRUE (painted) << "the editor never reached the screen";
    pumpMessagesFor (200);
}

void WindowTest::closeWindow()
{
    window.reset();
    pumpMessagesFor (50);
}

// Takes layout coordinates. Pumping between move, press and release lets the editor handle each
// step before the next one is sent.
void WindowTest::clickAt (int x, int y, int settleMs)
{
    display->moveTo (at (x, y));
    pumpMessagesFor (60);
    display->press();
    pumpMessagesFor (60);
    display->release();
    pumpMessagesFor (settleMs);
}

juce::Image WindowTest::screenshot() const { return display->capture (window->getScreenBounds()); }

// ASSERT needs a void function, so an unknown id records a failure and yields -1.
float WindowTest::plain (const juce::String& id) const
{
    const auto* p = plugin->findParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return p != nullptr ? plugin->getPlainValue (*p) : -1.0f;
}

// Reads the name from a freshly saved state, unpacking two layers of binary XML. Failures return a
// marker text, which a comparison then prints.
juce::String WindowTest::presetName() const
{
    juce::MemoryBlock hostState;
    plugin->getInstance().getStateInformation (hostState);

    // The host's state wraps the plug-in's own (its component state) in base64.
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    // Points into head's tree, so head must stay alive while it is used.
    const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock componentData;

    if (component == nullptr || ! componentData.fromBase64Encoding (component->getAllSubText()))
        return "<no state>";

    const auto state = juce::AudioProcessor::getXmlFromBinary (componentData.getData(), (int) componentData.getSize());
    return state != nullptr ? state->getStringAttribute ("presetName", "<missing>") : "<no state>";
}

void WindowTest::movePointerAway()
{
    display->moveTo (window->getScreenBounds().getBottomRight() + juce::Point<int> (100, 100));
    pumpMessagesFor (100);
}

void WindowTest::typeName (const juce::String& text)
{
    display->type (text, [] { pumpMessagesFor (15); });
    pumpMessagesFor (100);
}

void WindowTest::pressKey (const char* keyName)
{
    display->key (keyName);
    pumpMessagesFor (100);
}

bool WindowTest::eventually (const std::function<bool()>& condition, int timeoutMs)
{
    return pumpMessagesUntil (condition, timeoutMs);
}

juce::File WindowTest::presetFile (const juce::String& name) const
{
    return configHome.presetFolder().getChildFile (name + ".hxsat");
}

// One channel of one pixel beyond the tolerance is enough to differ; alpha is ignored and an empty
// area counts as the same.
bool sameLook (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                return false;
        }

    return true;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The tolerance is inclusive and per channel: for ffe600 and 20, red from 235, green
            // 210 to 250 and blue up to 20 count.
            n += (std::abs (c.getRed() - colour.getRed()) <= tolerance
                  && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                  && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                     ? 1
                     : 0;
        }

    return n;
}

juce::Range<int> lightTextExtent (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts inverted, so an area without light pixels ends with right below left and gives an
    // empty range.
    int left = area.getRight(), right = area.getX() - 1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Light means bright and nearly grey: (200, 190, 180) passes with minimum 180 and
            // spread 20, while gold fails on its low blue.
            const auto light = juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 170
                               && juce::jmax (c.getRed(), c.getGreen(), c.getBlue())
                                          - juce::jmin (c.getRed(), c.getGreen(), c.getBlue())
                                      < 30;

            if (light)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
        }

    return right >= left ? juce::Range<int> (left, right + 1) : juce::Range<int>();
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Test names allow no dot, hence the rounding. Scales in one suite must round differently: 1.5 and
// 2.0 both give Scale2.
std::string scaleName (const ::testing::TestParamInfo<float>& info)
{
    return "Scale" + std::to_string ((int) std::lround (info.param));
}

} // namespace emberline::windowtest
