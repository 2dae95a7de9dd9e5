#pragma once

// A plain LV2 host on lilv, the reference host library: neither the product's
// code nor the framework's. It runs one instance of a plug-in found by its URI
// on LV2_PATH, the way a host that knows only the LV2 standard would.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace emberline::lv2host
{

class UridMap
{
public:
    UridMap();
    LV2_URID map (const std::string& uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris; // index urid - 1
};

class Lv2Host
{
public:
    static constexpr int blockLength = 512;

    // Finds the plug-in by URI among the bundles on LV2_PATH and instantiates it
    // at this rate; error says why when it returns null.
    static std::unique_ptr<Lv2Host> load (const std::string& uri, double sampleRate, std::string& error);
    ~Lv2Host();

    int numAudioInputs() const { return (int) audioInputs.size(); }
    int numAudioOutputs() const { return (int) audioOutputs.size(); }

    // A plain value for the parameter with this identifier, sent as a patch:Set
    // message with the next block.
    bool setParameter (const std::string& id, float plainValue, std::string& error);

    // Applies the plug-in's own preset with this label (lv2:appliesTo, rdfs:label).
    bool applyPreset (const std::string& label, std::string& error);

    // One block of at most blockLength frames, channel by channel, in place.
    void process (std::vector<float*> channels, int numFrames);

    // The latency the plug-in reported at its last block.
    int latency() const { return (int) latencyValue; }

    // State through the state interface, as text lilv can read back.
    std::string saveState();
    bool restoreState (const std::string& text, std::string& error);

    // The parameter values the plug-in announced in patch:Set messages since the
    // last call, by identifier.
    std::map<std::string, float> takeAnnouncedValues();

    std::vector<std::string> presetLabels() const;

    // What the plug-in's data says of a parameter; found is false when it says nothing.
    struct ParameterDescription
    {
        bool found = false;
        std::string label;
        float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    };

    ParameterDescription describeParameter (const std::string& id) const;

    // The identifiers of the parameters the plug-in declares writable, in its order.
    std::vector<std::string> writableParameters() const;

private:
    Lv2Host() = default;
    std::string parameterUri (const std::string& id) const;
    void collectOutputMessages();

    std::unique_ptr<UridMap> urids = std::make_unique<UridMap>();
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string pluginUri;

    std::vector<LV2_Options_Option> options;
    int32_t minBlock = 1, maxBlock = blockLength, nominalBlock = blockLength, sequenceSize = 65536;
    float sampleRateValue = 0.0f;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;

    std::vector<uint32_t> audioInputs, audioOutputs;
    uint32_t controlIn = UINT32_MAX, controlOut = UINT32_MAX;
    std::vector<uint8_t> controlInBuffer, controlOutBuffer;
    std::vector<float> controlPortValues;
    float latencyValue = 0.0f;

    LV2_Atom_Forge forge {};
    std::vector<std::pair<LV2_URID, float>> pendingMessages;
    std::map<std::string, float> announced;
};

} // namespace emberline::lv2host
