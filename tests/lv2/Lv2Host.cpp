/*
 * Loads the built LV2 bundle through lilv and drives one plug-in instance the way an LV2 host
 * would. One lilv world, the plug-in description and a URID table are created on first use and
 * shared by all instances. An Instance owns its port buffers and feature list, connects them and
 * activates the plug-in. Its render cuts a request into blocks, and runBlock fills each input
 * sequence with tempo, queued parameter sets and MIDI before running. State is taken either
 * straight from the plug-in's state interface or through a full lilv save, Turtle text and restore
 * into a second instance.
 */
#include "Lv2Host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lv2host
{
namespace
{
    // URIDs count from 1; the plug-in maps from its own threads too, so the table is locked.
    struct UridTable
    {
        // Guards both containers, and map and unmap each hold it for the whole lookup.
        std::mutex lock;
        std::map<std::string, LV2_URID> ids;
        // Index 0 holds a placeholder, so the first mapped URI gets 1 and each id equals its index
        // here, while 0 stays free to mean no URID.
        std::vector<std::string> uris{ "" };
        // Each feature's handle is this table, which the static callbacks cast back. The table
        // lives in a function-local static, so the handle stays valid.
        LV2_URID_Map mapFeature{ this, &UridTable::mapUri };
        LV2_URID_Unmap unmapFeature{ this, &UridTable::unmapUrid };

        static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& table = *static_cast<UridTable*> (handle);
            std::lock_guard<std::mutex> guard (table.lock);
            // The candidate id is the next free index. For a known URI, emplace keeps the old
            // entry and returns it, so a repeat mapping gives the same id. Example: on a new table
            // the first URI gets 1 and uris grows to two entries.
            const auto [it, added] = table.ids.emplace (uri, static_cast<LV2_URID> (table.uris.size()));
            if (added)
                table.uris.emplace_back (uri);
            return it->second;
        }

        static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID id)
        {
            auto& table = *static_cast<UridTable*> (handle);
            std::lock_guard<std::mutex> guard (table.lock);
            // Id 0 and unknown ids give nullptr instead of an index past the vector.
            return id > 0 && id < table.uris.size() ? table.uris[id].c_str() : nullptr;
        }
    };

    UridTable& table()
    {
        // Built on first use and kept until exit, so every instance in the process shares one id
        // space.
        static UridTable t;
        return t;
    }

    // 64 KiB for each atom sequence port, both in and out.
    constexpr size_t sequenceBytes = 1 << 16;

    // Captures what the plug-in's state interface stores.
    struct Captured
    {
        // The one key to keep; the plug-in's other keys are ignored.
        LV2_URID wanted = 0;
        std::string value;
        bool found = false;
    };

    LV2_State_Status capture (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        auto& c = *static_cast<Captured*> (handle);
        if (key == c.wanted)
        {
            // strnlen stops at the first zero within size, so a terminating zero is not copied. A
            // repeated key overwrites the earlier value.
            c.value.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
            c.found = true;
        }
        // Success is returned for every key, wanted or not, so the plug-in goes on saving the
        // rest.
        return LV2_STATE_SUCCESS;
    }
} // namespace

std::string searchPath()
{
    // A colon-separated LV2 search path that lists the build's bundle folder before the system
    // folder.
    return std::string (RUDIKO_LV2_FOLDER) + ":/usr/lib/lv2";
}

LilvWorld* world()
{
    // Created on the first call and never freed, so it lives for the whole process.
    static LilvWorld* w = []
    {
        LilvWorld* created = lilv_world_new();
        LilvNode* path = lilv_new_string (created, searchPath().c_str());
        lilv_world_set_option (created, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (created);
        return created;
    }();
    return w;
}

const LilvPlugin* plugin()
{
    static const LilvPlugin* p = []
    {
        LilvNode* uri = lilv_new_uri (world(), RUDIKO_LV2_URI);
        // A nullptr result is cached as well, so if the URI is missing every Instance reports a
        // failure.
        const LilvPlugin* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), uri);
        lilv_node_free (uri);
        return found;
    }();
    return p;
}

LV2_URID_Map* map()
{
    return &table().mapFeature;
}

LV2_URID_Unmap* unmap()
{
    return &table().unmapFeature;
}

LV2_URID urid (const char* uri)
{
    return map()->map (map()->handle, uri);
}

struct Instance::Features
{
    // Option values that the plug-in reads by pointer, which is why they live in this object
    // beside the options array.
    int32_t maxBlock = 0, minBlock = 1;
    float rate = 0.0f;
    // Three options plus a zeroed entry that marks the end of the array.
    LV2_Options_Option options[4]{};
    LV2_Feature mapFeature{ LV2_URID__map, nullptr };
    LV2_Feature unmapFeature{ LV2_URID__unmap, nullptr };
    LV2_Feature optionsFeature{ LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Four feature pointers and a null terminator.
    const LV2_Feature* list[5]{};

    Features (int maxBlockIn, double rateIn) :
        maxBlock (maxBlockIn), rate (static_cast<float> (rateIn))
    {
        const LV2_URID intType = urid (LV2_ATOM__Int), floatType = urid (LV2_ATOM__Float);
        // Each option points at a member of this object. Features is held through a unique_ptr, so
        // those addresses stay fixed while the instance lives.
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate };
        options[3] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        mapFeature.data = map();
        unmapFeature.data = unmap();
        optionsFeature.data = options;
        list[0] = &mapFeature;
        list[1] = &unmapFeature;
        list[2] = &optionsFeature;
        // boundedBlockLength carries no data. Listing it tells the plug-in that run lengths stay
        // between the minimum and maximum block lengths given above.
        list[3] = &boundedFeature;
        list[4] = nullptr;
    }
};

Instance::Instance (int maxBlockIn, double rate) :
    maxBlock (maxBlockIn),
    left (static_cast<size_t> (maxBlockIn)),
    right (static_cast<size_t> (maxBlockIn)),
    input (sequenceBytes / sizeof (uint64_t)),
    output (sequenceBytes / sizeof (uint64_t)),
    features (std::make_unique<Features> (maxBlockIn, rate))
{
    // On failure the test is marked failed and instance stays null, which render, savedBlock and
    // copyStateThroughLilvTo check for.
    if (plugin() == nullptr)
    {
        ADD_FAILURE() << "no " << RUDIKO_LV2_URI << " in " << searchPath();
        return;
    }
    instance = lilv_plugin_instantiate (plugin(), rate, features->list);
    if (instance == nullptr)
    {
        ADD_FAILURE() << "lilv could not instantiate " << RUDIKO_LV2_URI;
        return;
    }

    // Ports are connected by index: left and right audio, then the input and output atom buffers,
    // then the latency, freeWheeling and enabled values. All of them belong to this Instance and
    // must outlive the plug-in.
    lilv_instance_connect_port (instance, 0, left.data());
    lilv_instance_connect_port (instance, 1, right.data());
    lilv_instance_connect_port (instance, 2, input.data());
    lilv_instance_connect_port (instance, 3, output.data());
    lilv_instance_connect_port (instance, 4, &latency);
    lilv_instance_connect_port (instance, 5, &freeWheeling);
    lilv_instance_connect_port (instance, 6, &enabled);
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void Instance::setParameter (const juce::String& id, float plain)
{
    // The value is queued, not sent. It goes out as a plain patch:Set at frame 0 of the next
    // runBlock, and repeated calls for one id are all sent in call order.
    pendingParameters.emplace_back (id, plain);
}

void Instance::runBlock (int numSamples, const std::vector<std::pair<int, juce::MidiMessage>>& midi)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, map());
    // The forge writes into the input buffer from the start each block, replacing the previous
    // block's events.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), sequenceBytes);
    LV2_Atom_Forge_Frame sequence;
    // The sequence is timed in frames, and its events must not go back in time. That is why the
    // frame-0 time position and parameter sets come before the MIDI.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    // A time position is sent only when a tempo is set. It always reports speed 0 and beat 0, with
    // frame counting the samples run so far.
    if (tempo)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urid (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, urid (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, frame);
        lv2_atom_forge_key (&forge, urid (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 0.0f);
        lv2_atom_forge_key (&forge, urid (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, 0.0);
        lv2_atom_forge_key (&forge, urid (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, static_cast<float> (*tempo));
        lv2_atom_forge_pop (&forge, &object);
    }

    for (const auto& [id, value] : pendingParameters)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__property));
        // Each parameter is addressed by the plug-in URI, a colon, then the string ID.
        lv2_atom_forge_urid (&forge, urid ((juce::String (RUDIKO_LV2_URI) + ":" + id).toRawUTF8()));
        lv2_atom_forge_key (&forge, urid (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    // Cleared so that each queued value is sent once.
    pendingParameters.clear();

    for (const auto& [offset, message] : midi)
    {
        lv2_atom_forge_frame_time (&forge, offset);
        // Each MIDI event carries the message's raw bytes, timed by its offset inside this block.
        lv2_atom_forge_atom (&forge, static_cast<uint32_t> (message.getRawDataSize()), urid (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, message.getRawData(), static_cast<uint32_t> (message.getRawDataSize()));
    }
    lv2_atom_forge_pop (&forge, &sequence);

    // The output port's size field tells the plug-in how much room it has.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
    // Set before every run, since the plug-in rewrites this header when it fills the port; the
    // size is the capacity after the atom header.
    out->atom.type = urid (LV2_ATOM__Chunk);
    out->atom.size = static_cast<uint32_t> (sequenceBytes - sizeof (LV2_Atom));

    lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
    // Moves on the frame reported in the next block's time position.
    frame += numSamples;
}

juce::AudioBuffer<float> Instance::render (int numSamples, const std::vector<hosted::TimedMidi>& midi)
{
    // Cleared first, so a failed instance returns silence of the requested length.
    juce::AudioBuffer<float> result (2, numSamples);
    result.clear();
    if (instance == nullptr)
        return result;

    // Blocks are maxBlock long with a shorter last one. For 1000 samples at 512, blocks start at 0
    // and 512, the second is 488 long, and a message at sample 700 goes to it at offset 188.
    // Messages outside 0..numSamples−1 are dropped.
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        const int n = std::min (maxBlock, numSamples - start);
        std::vector<std::pair<int, juce::MidiMessage>> block;
        for (const auto& m : midi)
            if (m.sample >= start && m.sample < start + n)
                block.emplace_back (m.sample - start, m.message);

        runBlock (n, block);
        // Output is read from the port buffers after each run, before the next block overwrites
        // them.
        result.copyFrom (0, start, left.data(), n);
        result.copyFrom (1, start, right.data(), n);
    }
    return result;
}

juce::MemoryBlock Instance::savedBlock()
{
    if (instance == nullptr)
        return {};
    // Calls the plug-in's own save directly, without lilv. Every failure on the way yields an
    // empty block.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr || state->save == nullptr)
        return {};

    Captured captured;
    // The state is stored under the plug-in URI plus ":StateString" as base64 text, which decodes
    // to the returned block.
    captured.wanted = urid ((juce::String (RUDIKO_LV2_URI) + ":StateString").toRawUTF8());
    if (state->save (lilv_instance_get_handle (instance), capture, &captured, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features->list) != LV2_STATE_SUCCESS || !captured.found)
        return {};

    juce::MemoryBlock block;
    if (!block.fromBase64Encoding (captured.value))
        return {};
    return block;
}

// Port-value callback for lilv's save. Only freeWheeling and enabled are reported, as single
// floats, and any other symbol gets nullptr with size and type 0.
const void* Instance::portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto& host = *static_cast<Instance*> (self);
    *size = sizeof (float);
    *type = urid (LV2_ATOM__Float);
    if (std::strcmp (symbol, "freeWheeling") == 0)
        return &host.freeWheeling;
    if (std::strcmp (symbol, "enabled") == 0)
        return &host.enabled;
    *size = 0;
    *type = 0;
    return nullptr;
}

void Instance::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto& host = *static_cast<Instance*> (self);
    // A value that is not a single float is ignored, so the port keeps its current value.
    if (size != sizeof (float) || type != urid (LV2_ATOM__Float))
        return;
    float v;
    // memcpy avoids assuming that value is aligned for a float.
    std::memcpy (&v, value, sizeof (float));
    if (std::strcmp (symbol, "freeWheeling") == 0)
        host.freeWheeling = v;
    else if (std::strcmp (symbol, "enabled") == 0)
        host.enabled = v;
}

std::string Instance::copyStateThroughLilvTo (Instance& other)
{
    if (instance == nullptr || other.instance == nullptr)
        return {};

    // Saves this instance's state, including the port values read through portValue with this as
    // context.
    LilvState* saved = lilv_state_new_from_instance (plugin(), instance, map(), nullptr, nullptr, nullptr, nullptr, portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features->list);
    if (saved == nullptr)
        return {};

    // Serialised with a fixed subject URI and no base URI. The text is copied into a std::string
    // before lilv's buffer is freed.
    char* text = lilv_state_to_string (world(), map(), unmap(), saved, "urn:rudiko-test:state", nullptr);
    lilv_state_free (saved);
    if (text == nullptr)
        return {};
    std::string turtle (text);
    lilv_free (text);

    // Parsing the Turtle back shows that the text round-trips. The restore then writes ports
    // through setPortValue, using the other instance as context and its features.
    LilvState* parsed = lilv_state_new_from_string (world(), map(), turtle.c_str());
    if (parsed == nullptr)
        return {};
    lilv_state_restore (parsed, other.instance, setPortValue, &other, 0, other.features->list);
    lilv_state_free (parsed);
    // Returns the Turtle text for inspection; an empty string means some step failed.
    return turtle;
}
} // namespace lv2host
