/*
 * Turns note events, the host transport and the settings into a stereo roll: each block is cut
 * into chunks of at most maxChunk samples, split at event offsets, and each chunk is zeroed,
 * filled with the schedule's hits and voices, then run through the effects chain. The hit schedule
 * is cached and rebuilt only when the roll settings or tempo change. rollPosition, playing,
 * latched and positionPlaced are shared between process(), applyEvent() and dispatchHits().
 * prepare() must run before process() because it sizes the effect buffers.
 */
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace rk
{

namespace
{
    constexpr double minBpm = 20.0;
    constexpr double maxBpm = 400.0;
    constexpr float silentDb = -59.9f;

    // NaN goes to the lower limit.
    double limitBpm (double bpm) noexcept
    {
        // Written as a negated comparison so NaN, which fails every comparison, lands on 20 as
        // well.
        if (!(bpm > minBpm))
            return minBpm;
        return bpm < maxBpm ? bpm : maxBpm;
    }

    // Anything at or below -59.9 dB, or NaN, is muted; -6 dB gives about 0.501.
    float levelGain (float db) noexcept { return db > silentDb ? std::pow (10.0f, db / 20.0f) : 0.0f; }

    // Host position folded into [0, length), negative positions (pre-roll) included.
    double foldPosition (double ppq, double length) noexcept
    {
        if (!std::isfinite (ppq))
            return 0.0;
        // The inner fmod keeps the sign of ppq, so adding length and folding again maps negatives
        // into range: ppq -1 with length 16 gives 15.
        const double folded = std::fmod (std::fmod (ppq, length) + length, length);
        // A NaN result, as from a zero length, fails the test and falls back to 0.
        return folded < length ? folded : 0.0;
    }

    // How far the host is from the roll around the loop, in (-length/2, length/2]: a host a hair
    // before the wrap and a roll a hair past it are that hair apart, not a whole loop.
    double loopDrift (double hostPosition, double rollPosition, double length) noexcept
    {
        // Example with length 16: host 0.1 and roll 15.9 give fmod(-15.8) = -15.8, which the next
        // lines lift to +0.2.
        const double drift = std::fmod (hostPosition - rollPosition, length);
        if (drift > 0.5 * length)
            return drift - length;
        return drift <= -0.5 * length ? drift + length : drift;
    }

    bool sameRoll (const RollSettings& a, const RollSettings& b) noexcept
    {
        return a.length == b.length && a.rateStart == b.rateStart && a.rateEnd == b.rateEnd && a.smooth == b.smooth
               && a.rateCurve == b.rateCurve && a.swing == b.swing && a.humanize == b.humanize && a.gap == b.gap
               && a.velStart == b.velStart && a.velEnd == b.velEnd && a.velCurve == b.velCurve
               && a.accent == b.accent && a.pitchRise == b.pitchRise && a.pitchCurve == b.pitchCurve
               && a.tighten == b.tighten && a.spread == b.spread;
    }
} // namespace

Engine::Engine() noexcept
{
    // Each voice gets a seed from its index, so voices do not share one noise sequence.
    for (int k = 0; k < numVoices; ++k)
        voices[(size_t) k].noiseState = voiceNoiseSeed (k);
}

void Engine::prepare (double newSampleRate, int maximumBlockSize)
{
    // A rate no host sends would make the roll's clock meaningless; keep the default then.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 48000.0;

    for (int k = 0; k < numVoices; ++k)
    {
        auto& voice = voices[(size_t) k];
        voice.sampleRate = (float) sampleRate;
        voice.active = false;
        // Reseeding here makes the noise after prepare() the same as after construction.
        voice.noiseState = voiceNoiseSeed (k);
    }

    effects.prepare (sampleRate, maximumBlockSize);
    // Forces the next process() to rebuild the schedule even if the roll and tempo look unchanged.
    scheduleValid = false;
    reset();
}

void Engine::reset() noexcept
{
    stopAllVoices();
    effects.reset();
    lfo.reset();
    playing = false;
    latched = false;
    heldNote = -1;
    rollPosition = 0.0;
    progress = 0.0f;
}

void Engine::stopAllVoices() noexcept
{
    for (auto& voice : voices)
        voice.stop();
}

void Engine::updateSchedule (const RollSettings& roll, double bpm) noexcept
{
    // Exact comparison of every roll field and the tempo; any change rebuilds the whole schedule.
    if (scheduleValid && bpm == scheduledBpm && sameRoll (roll, scheduledRoll))
        return;

    hitCount = buildSchedule (roll, bpm, hits);
    scheduledRoll = roll;
    scheduledBpm = bpm;
    scheduleValid = true;
}

void Engine::process (float* left,
                      float* right,
                      int numSamples,
                      const Settings& settings,
                      double bpm,
                      Transport transport,
                      const Event* events,
                      int numEvents) noexcept
{
    bpm = limitBpm (bpm);
    updateSchedule (settings.roll, bpm);

    if (events == nullptr)
        numEvents = 0;

    HitContext context;
    context.sound = soundParams (settings);
    context.tune = settings.tune;
    context.decay = settings.decay;
    context.pitchDepth = lfoDepth (settings, lfoPitch);
    // Quarter notes per sample: 120 bpm at 48 kHz gives 2 / 48000, about 4.17e-5.
    context.qps = bpm / 60.0 / sampleRate;
    context.lengthQuarters = lengthQuartersOf (settings.roll);
    const double rollLength = rollLengthOf (settings.roll);

    // While locked to a playing host, the position follows the host and note events are skipped.
    const bool loopSync = settings.loop && transport.playing;

    if (loopSync)
    {
        const double hostPosition = foldPosition (transport.ppqPosition, context.lengthQuarters);

        if (playing)
        {
            // Follow jumps, loops and tempo changes, but not drift below one sample. A roll past the end
            // (the length just got shorter) always follows.
            const bool insideLoop = rollPosition >= 0.0 && rollPosition < context.lengthQuarters;

            if (!insideLoop
                || std::abs (loopDrift (hostPosition, rollPosition, context.lengthQuarters)) > context.qps + 0.000001)
            {
                rollPosition = hostPosition;
                positionPlaced = true;
            }
        }
        else
        {
            playing = true;
            rollPosition = hostPosition;
            positionPlaced = true;
            // A host-started roll has no note, so it plays untransposed at full velocity.
            keyOffset = 0;
            noteVelocity = 1.0f;
            lfo.restart();
        }

        latched = true;
        heldNote = -1;
    }
    else if (settings.loop && wasLoopSynced && !transport.playing)
    {
        playing = false;
    }

    wasLoopSynced = loopSync;

    int pos = 0;
    int e = 0;

    while (pos < numSamples)
    {
        // Events at or before pos take effect before the chunk renders; under loop sync they are
        // still used up but ignored.
        for (; e < numEvents && events[e].offset <= pos; ++e)
            if (!loopSync)
                applyEvent (events[e], settings);

        const int remaining = numSamples - pos;
        int n = remaining;

        if (e < numEvents)
            n = std::max (events[e].offset - pos, 1);

        n = std::min ({ n, remaining, maxChunk });

        // progress only moves while playing, so tails after the roll keep the last sweep position.
        if (playing)
            progress = (float) std::clamp (rollPosition / rollLength, 0.0, 1.0);

        const float lfoNow = lfo.advance (settings, bpm, progress, n, sampleRate);

        float* chunkLeft = left + pos;
        float* chunkRight = right + pos;
        // The chunk is overwritten, not added to, because voices and hits sum into it.
        std::fill_n (chunkLeft, n, 0.0f);
        std::fill_n (chunkRight, n, 0.0f);

        // dispatchHits renders voices up to its last hit offset; the call below finishes the chunk
        // from there.
        const int last = playing ? dispatchHits (chunkLeft, chunkRight, n, context, loopSync) : 0;
        renderVoices (chunkLeft, chunkRight, last, n);

        // Runs even when nothing plays, so delay and reverb tails ring out.
        effects.process (chunkLeft, chunkRight, n, settings, bpm, progress, lfoNow);
        pos += n;
    }

    // Events past the block's end (or of a block without samples) still count.
    if (!loopSync)
        for (; e < numEvents; ++e)
            applyEvent (events[e], settings);
}

void Engine::applyEvent (const Event& event, const Settings& settings) noexcept
{
    if (event.noteOn)
    {
        // Transposition is relative to note 60; without key tracking every note plays the same
        // pitch.
        keyOffset = settings.keyTrack ? event.note - 60 : 0;
        // Velocity is held to 0.05..1 (NaN goes to 0.05) and then square-rooted: 0.25 becomes 0.5.
        const float velocity = event.velocity > 0.05f ? std::min (event.velocity, 1.0f) : 0.05f;
        noteVelocity = std::sqrt (velocity);
        playing = true;
        rollPosition = 0.0;
        positionPlaced = true;
        lfo.restart();
        heldNote = event.note;
        latched = event.preview || settings.latch;
        return;
    }

    // A note-off for a note other than the held one is ignored.
    if (event.note >= 0 && event.note != heldNote)
        return;

    // An all-notes event (note -1) always stops; a specific note-off stops only an unlatched roll.
    if (!(latched && event.note >= 0))
        playing = false;

    heldNote = -1;
}

int Engine::dispatchHits (float* left, float* right, int n, const HitContext& context, bool loopSync) noexcept
{
    const double qps = context.qps;
    const double lengthQuarters = context.lengthQuarters;
    const auto* first = hits.data();
    const auto* past = first + hitCount;

    double start = rollPosition;
    double end = start + n * qps;
    int base = 0;
    int last = 0;

    VoiceParams params = context.sound;
    const float pitchLfo = 12.0f * lfo.lfoValue * context.pitchDepth;

    for (;;)
    {
        // Reaching 1e-9 back finds a hit lying exactly on a placed position despite rounding.
        const double from = positionPlaced ? start - 1e-9 : start;
        positionPlaced = false;
        // Binary search, so hits[0..hitCount) must be sorted by ascending position.
        const auto* hit = std::lower_bound (first, past, from, [] (const Hit& h, double p)
                                            {
                                                return h.position < p;
                                            });
        const double until = std::min (lengthQuarters, end);

        for (; hit != past && hit->position < until; ++hit)
        {
            // Sample index of the hit, clamped to the chunk and never before the previous hit, so
            // rendering only moves forward; a hit 1e-4 quarters past start at qps 4.17e-5 falls on
            // sample 2.
            const int offset = std::max (std::min ((int) std::floor ((hit->position - start) / qps) + base, n - 1), last);
            // Voices are rendered up to the hit first so the new voice starts at its own sample,
            // not at the chunk start.
            renderVoices (left, right, last, offset);

            // The pitch LFO adds up to ±12 times the summed depth.
            params.pitch = context.tune + hit->pitch + (float) keyOffset + pitchLfo;
            params.decay = context.decay * hit->decayScale;
            params.velocity = hit->velocity * noteVelocity;
            params.pan = hit->pan;
            startVoice (params);
            last = offset;
        }

        if (lengthQuarters > end)
        {
            rollPosition = end;
            return last;
        }

        // Hits at or past lengthQuarters never fire because until stops at the length.
        if (!loopSync)
        {
            // The roll is over; the drop gap at its end was silent.
            playing = false;
            rollPosition = lengthQuarters;
            return last;
        }

        // Wrap inside the chunk so the next cycle's first hits sound at their own samples.
        base += (int) std::floor ((lengthQuarters - start) / qps);
        end -= lengthQuarters;
        start = 0.0;
        positionPlaced = true;
        lfo.restart();
    }
}

void Engine::renderVoices (float* left, float* right, int from, int to) noexcept
{
    if (to <= from)
        return;

    for (auto& voice : voices)
        if (voice.active)
            voice.render (left + from, right + from, to - from);
}

int Engine::allocateVoice() const noexcept
{
    for (int k = 0; k < numVoices; ++k)
        if (!voices[(size_t) k].active)
            return k;

    // Every voice is busy: steal the quietest; the strict comparison keeps the lowest index on
    // ties.
    int quietest = 0;
    float quietestLoudness = voices[0].loudness();

    for (int k = 1; k < numVoices; ++k)
    {
        const float loudness = voices[(size_t) k].loudness();

        if (loudness < quietestLoudness)
        {
            quietest = k;
            quietestLoudness = loudness;
        }
    }

    return quietest;
}

void Engine::startVoice (const VoiceParams& params) noexcept
{
    voices[(size_t) allocateVoice()].trigger (params, sample);
}

VoiceParams Engine::soundParams (const Settings& settings) const noexcept
{
    VoiceParams params;
    params.model = settings.model;
    params.body = settings.body;
    params.snap = settings.snap;
    params.color = settings.color;
    params.synthGain = levelGain (settings.synthLevel);
    // Without a sample the sample layer is muted whatever its level.
    params.sampleGain = sample != nullptr ? levelGain (settings.sampleLevel) : 0.0f;
    return params;
}

void Engine::oneShotHit (const Settings& settings, float velocity) noexcept
{
    VoiceParams params = soundParams (settings);
    params.pitch = settings.tune;
    params.decay = settings.decay;
    params.velocity = velocity;
    // Auditions sound centred with no key offset, LFO or roll velocity.
    params.pan = 0.0f;
    startVoice (params);
}

} // namespace rk
