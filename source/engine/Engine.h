#pragma once

#include "EffectsChain.h"
#include "Event.h"
#include "Lfo.h"
#include "SampleData.h"
#include "Schedule.h"
#include "Settings.h"
#include "Voice.h"
#include "VoiceParams.h"

#include <array>

namespace rk
{

// The audio engine: 32 voices, the current roll's schedule and state, the LFO and the effects.
// Used by one thread at a time; process() never locks, allocates or throws.
class Engine
{
public:
    static constexpr int numVoices = 32;
    static constexpr int maxChunk = 32; // control values are computed once per chunk of this many samples

    // Every voice inactive at 48 kHz with its own noise seed; no roll.
    Engine() noexcept;

    // Any thread that is not running process(): sets the rate, seeds the voices, sizes the effect
    // buffers (allocates), then reset().
    void prepare (double newSampleRate, int maximumBlockSize);

    // Back to silence without reallocating; hitCount, keyOffset, noteVelocity and wasLoopSynced stay.
    void reset() noexcept;

    // Audio thread: overwrites numSamples samples of both channels. bpm in beats per minute (limited
    // to 20..400); events in time order with offsets in samples from the block's start.
    void process (float* left,
                  float* right,
                  int numSamples,
                  const Settings& settings,
                  double bpm,
                  Transport transport,
                  const Event* events,
                  int numEvents) noexcept;

    // Audio thread: adds every voice, in pool order, into samples [from, to) of both channels.
    void renderVoices (float* left, float* right, int from, int to) noexcept;

    // Audio thread: the audition, one hit at the given velocity (0..1) started at once; the roll is untouched.
    void oneShotHit (const Settings& settings, float velocity) noexcept;

    // Index of the voice a new hit takes: the first inactive one, else the quietest (lowest index on ties).
    int allocateVoice() const noexcept;

    // Audio thread: cuts every voice at once (sample hand-over); no fade.
    void stopAllVoices() noexcept;

    // The LFO value of the last chunk processed, -1..1, for publishing.
    float lfoValue() const noexcept { return lfo.lfoValue; }

    double sampleRate = 48000.0;
    std::array<Voice, numVoices> voices;
    const SampleData* sample = nullptr; // not owned; change only with every voice stopped
    HitArray hits{};
    int hitCount = 0;
    bool playing = false;       // a roll is in progress
    bool latched = false;       // note-offs for the roll's note do not stop it
    bool wasLoopSynced = false; // the previous block ran locked to the host
    int heldNote = -1;          // the note that started the roll, -1 = none
    int keyOffset = 0;          // semitones added to every hit
    float noteVelocity = 1.0f;  // factor on every hit's velocity
    double rollPosition = 0.0;  // quarter notes into the roll
    float progress = 0.0f;      // rollPosition / rollLength limited to 0..1, at the current chunk's start

    Lfo lfo;
    EffectsChain effects;

private:
    // What every hit of one block shares.
    struct HitContext
    {
        VoiceParams sound; // the block's sound settings; the hit fills in the rest
        float tune = 0.0f;
        float decay = 0.45f;
        float pitchDepth = 0.0f; // summed LFO depth on the pitch target
        double qps = 0.0;        // one sample in quarter notes
        double lengthQuarters = 16.0;
    };

    void updateSchedule (const RollSettings& roll, double bpm) noexcept;
    void applyEvent (const Event& event, const Settings& settings) noexcept;
    int dispatchHits (float* left, float* right, int n, const HitContext& context, bool loopSync) noexcept;
    void startVoice (const VoiceParams& params) noexcept;
    VoiceParams soundParams (const Settings& settings) const noexcept;

    // Set when rollPosition was placed rather than advanced (roll start, host jump): only then does the
    // hit search reach a hair before it, so a hit dispatched at the end of one chunk is not found again
    // at the start of the next.
    bool positionPlaced = false;

    // The schedule depends only on the roll settings and the tempo, so it is rebuilt when they change.
    RollSettings scheduledRoll;
    double scheduledBpm = 0.0;
    bool scheduleValid = false;
};

} // namespace rk
