#pragma once

#include "../host/HostedRudiko.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A small LV2 host on liblilv: loads the bundle the build made (never an installed one), feeds
// MIDI, parameter changes (patch:Set) and tempo (time:Position) through the control port, and
// saves and restores state through lilv. Runs on the test's thread.
namespace lv2host
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The folder holding Rudiko.lv2, then the system's LV2 specifications (for class names).
std::string searchPath();

// One world for the process, with searchPath() loaded.
LilvWorld* world();

// The Rudiko plug-in of the world, or null.
const LilvPlugin* plugin();

// The process's URI <-> URID table, as a host keeps it.
LV2_URID_Map* map();
LV2_URID_Unmap* unmap();
LV2_URID urid (const char* uri);

class Instance
{
public:
    explicit Instance (int maxBlock = blockSize, double rate = sampleRate);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const { return instance != nullptr; }

    // Sent as patch:Set (the parameter's own units) at the start of the next block.
    void setParameter (const juce::String& id, float plain);

    // Sent as time:Position with every block from now on (the host not playing, at beat 0).
    void setTempo (double bpm) { tempo = bpm; }

    // numSamples of stereo output in blocks of at most maxBlock; each message goes to the block
    // holding its sample.
    juce::AudioBuffer<float> render (int numSamples, const std::vector<hosted::TimedMidi>& midi);

    // The plug-in's state block (what it stored as its state string, decoded), or empty.
    juce::MemoryBlock savedBlock();

    // Saves through lilv, prints the state as Turtle, parses it back and restores it into other.
    // Returns the Turtle text, empty on failure.
    std::string copyStateThroughLilvTo (Instance& other);

private:
    void runBlock (int numSamples, const std::vector<std::pair<int, juce::MidiMessage>>& midi);

    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);

    LilvInstance* instance = nullptr;
    int maxBlock;
    juce::int64 frame = 0;
    std::optional<double> tempo;
    std::vector<std::pair<juce::String, float>> pendingParameters;

    std::vector<float> left, right;
    std::vector<uint64_t> input, output; // atom sequences, 8-byte aligned
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    struct Features;
    std::unique_ptr<Features> features;
};
} // namespace lv2host
