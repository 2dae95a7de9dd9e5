#pragma once

// One instance of the plug-in as a host drives it, so that one table of cases runs
// against the processor in this process (the unit tests) and against the built bundle
// through VST 3 hosting (the host tests). Each test executable defines the kind it has.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Parameters.h"

namespace emberline::test
{
class InstanceUnderTest
{
public:
    virtual ~InstanceUnderTest() = default;

    // Through the parameter, as a host's controller or its automation sets it.
    virtual void setPlain (const char* id, float plainValue) = 0;
    virtual void setNormalised (const char* id, float normalised) = 0;

    // What the host reads back through the parameter.
    virtual float plain (const char* id) = 0;
    virtual float normalised (const char* id) = 0;

    // True where the host shows the value it sent rather than the one the plug-in took
    // (VST 3), until it reads the plug-in's values again, as after a restore.
    virtual bool hostKeepsTheValueItSent() const = 0;

    // What the plug-in makes of a host's text for the parameter, normalised.
    virtual float valueForText (const char* id, const juce::String& text) = 0;

    // The plug-in's own state, the bytes a project keeps of it.
    virtual juce::MemoryBlock saveState() = 0;
    virtual void restoreState (const juce::MemoryBlock& state) = 0;

    virtual void prepare (double sampleRate, int blockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
};

// A way to make fresh instances, and a name for the test's.
struct InstanceKind
{
    const char* name;
    std::function<std::unique_ptr<InstanceUnderTest>()> make;
};

class InstanceTest : public ::testing::TestWithParam<InstanceKind>
{
protected:
    std::unique_ptr<InstanceUnderTest> makeInstance() const { return GetParam().make(); }
};

inline std::string instanceKindName (const ::testing::TestParamInfo<InstanceKind>& info) { return info.param.name; }

//==============================================================================
inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

inline juce::MemoryBlock stateOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

// The values the plug-in's own state holds, by identifier: a "PARAM" without a value as
// the default the plug-in reads it as (a value restored as missing, and never changed
// since, is saved so).
inline std::map<std::string, double> savedValues (InstanceUnderTest& instance)
{
    std::map<std::string, double> values;

    if (const auto xml = xmlOf (instance.saveState()))
        for (const auto& p : Parameters::kAll)
            if (auto* child = xml->getChildByAttribute ("id", p.id))
                values[p.id] = child->getDoubleAttribute ("value", p.defaultValue);

    return values;
}

inline void PrintTo (const InstanceKind& kind, std::ostream* os) { *os << kind.name; }

inline void setAll (InstanceUnderTest& instance, const std::map<std::string, float>& values)
{
    for (const auto& [id, value] : values)
        instance.setPlain (id.c_str(), value);
}

// Whole blocks of a loud sine through the instance; false at the first sample that is not finite.
inline bool playsFinite (InstanceUnderTest& instance, double seconds = 0.25, int blockSize = 256)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    bool finite = true;

    for (int done = 0; done < (int) (seconds * 48000.0); done += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.8f * std::sin (0.03f * (float) (done + i)));

        instance.process (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
    }

    return finite;
}
} // namespace emberline::test
