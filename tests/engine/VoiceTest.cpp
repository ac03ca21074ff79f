// Tests of rk::Voice, the snare voice.

#include "Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;

// Two equal-length channel buffers. Voice::render adds into its outputs rather than overwriting
// them, so the fill value is what a test sees wherever the voice writes nothing.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (size_t n, float fill = 0.0f) :
        left (n, fill), right (n, fill) {}
};

// A mid-range, synth-only parameter set that tests override field by field. Pitch 0 gives a ratio
// R of 1. Velocity is full and pan is centred. sampleGain 0 means no sample layer is attached,
// even when trigger is handed a SampleData.
rk::VoiceParams makeParams (int model = 0)
{
    rk::VoiceParams p;
    p.model = model;
    p.pitch = 0.0f;
    p.body = 0.55f;
    p.snap = 0.65f;
    p.decay = 0.45f;
    p.color = 0.55f;
    p.velocity = 1.0f;
    p.pan = 0.0f;
    p.synthGain = 1.0f;
    p.sampleGain = 0.0f;
    return p;
}

// Builds an idle voice at rate fs whose noise generator starts from seed index k. Trigger keeps
// this state rather than reseeding it (see TriggerNeverReseedsTheNoise), so for a fresh voice k
// alone fixes the noise sequence.
rk::Voice makeVoice (float fs = 48000.0f, int k = 0)
{
    rk::Voice v;
    v.sampleRate = fs;
    v.active = false;
    v.noiseState = rk::voiceNoiseSeed (k);
    return v;
}

// Renders n samples in chunks whose sizes cycle through `chunks`.
template <typename V>
Stereo renderChunked (V& v, int n, const std::vector<int>& chunks)
{
    Stereo out (static_cast<size_t> (n));
    int pos = 0;
    size_t c = 0;
    while (pos < n)
    {
        // Chunk sizes cycle through the list, and the last chunk is trimmed to what is left. For
        // example, n = 10 with {4, 7} gives calls of 4 and then 6. A 0 in the list gives a
        // zero-length render call, which still runs the voice's once-per-call end test. The list
        // must not be empty, because the index is taken modulo its size.
        const int len = std::min (chunks[c++ % chunks.size()], n - pos);
        v.render (out.left.data() + pos, out.right.data() + pos, len);
        pos += len;
    }
    return out;
}

// One render call over all n samples, so the end test runs once, after the last sample.
Stereo renderAll (rk::Voice& v, int n)
{
    return renderChunked (v, n, { n });
}

// ---------------------------------------------------------------------------------------------
// A literal, unoptimised transcription of the voice's defined trigger and render (std::sin, std::exp,
// the T60 and τ formulas as written), used to check the optimised voice to within rounding.

struct RefFilter
{
    // s1 and s2 are the two integrator states, and a1 to a3 are the coefficients from set. band,
    // low and x keep the last step's band-pass output, low-pass output and input, so HP can be
    // formed from them afterwards.
    float s1 = 0, s2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    float band = 0, low = 0, x = 0;
    // Variable cutoffs (var) are held to 10 Hz .. 0.45 fs, fixed cutoffs only to 0.45 fs. For
    // example, 14000 Hz asked of a 22050 Hz voice becomes 9922.5 Hz. g = tan(π f / fs) prewarps
    // the cutoff, and a1 = 1 / (1 + g(g + k)). The filter state is not touched here; trigger
    // zeroes it separately.
    void set (float fc, float kk, float fs, bool var)
    {
        float f;
        if (var)
            f = fc < 10.0f ? 10.0f : std::min (fc, 0.45f * fs);
        else
            f = std::min (fc, 0.45f * fs);
        const float g = std::tan (static_cast<float> (pi) * f / fs);
        k = kk;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // One sample of a trapezoidal state-variable filter. band and low come from the old states and
    // the input, then each state is updated as 2 × output − old state. Every BP, LP or HP call
    // advances the filter by one step, so each filter may be tapped only once per sample.
    void step (float in)
    {
        x = in;
        const float u = in - s2;
        band = a1 * s1 + a2 * u;
        low = s2 + a2 * s1 + a3 * u;
        s1 = 2 * band - s1;
        s2 = 2 * low - s2;
    }
    float BP (float in)
    {
        step (in);
        return band;
    }
    float LP (float in)
    {
        step (in);
        return low;
    }
    float HP (float in)
    {
        step (in);
        // High-pass is formed as input − k·band − low, all from the same step.
        return x - k * band - low;
    }
};

// Compared field for field against rk::Voice: sst with samplesSinceTrigger, ns with noiseState,
// and active. envL holds the four envelope levels and envM their per-sample multipliers, in the
// order pitch, tone, noise, click.
struct RefVoice
{
    float fs = 48000;
    bool active = false;
    int model = 0;
    int64_t sst = 0;
    float vel = 0, pl = 0, pr = 0, body = 0, snap = 0, synth = 0, sgain = 0;
    float f0 = 0, f1 = 0, sweep = 0, ph0 = 0, ph1 = 0;
    float envL[4]{}, envM[4]{}; // pitch, tone, noise, click
    RefFilter flt1, flt2;
    uint32_t ns = 0;
    // smp is the attached sample or null. spos and sstep are the read position and per-output
    // step, both in sample frames. senv and scoef are the sample fade level and its per-sample
    // multiplier.
    const rk::SampleData* smp = nullptr;
    double spos = 0, sstep = 0;
    float senv = 0, scoef = 1;

    // tau gives a multiplier that falls to 1/e after t seconds; for example 8 ms at 48 kHz gives
    // exp(−1/384) per sample.
    static float tau (float t, float fs) { return std::exp (-1.0f / (t * fs)); }
    // Gives the multiplier the envelope test checks as exp(−ln 1000 / (T·fs)), with T held to at
    // least 1 ms so that T = 0 cannot divide by zero.
    static float t60 (float t, float fs) { return std::exp (-6.9077554f / (std::max (t, 0.001f) * fs)); }

    // Clamps model to 0..5, pitch to ±48 semitones, decay D and colour C to 0..1, and velocity to
    // 0..1 before the 1.3 power. Body, snap and both gains are copied unclamped. Resets sst, both
    // phases, all four envelope levels to 1 and both filter states, but leaves ns alone. Example:
    // pitch 12 gives R = 2, so model 0 gets f0 = 370 Hz.
    void trigger (const rk::VoiceParams& p, const rk::SampleData* s)
    {
        model = std::clamp (p.model, 0, 5);
        const float pitch = std::clamp (p.pitch, -48.0f, 48.0f);
        const float R = std::pow (2.0f, pitch / 12.0f);
        const float D = std::clamp (p.decay, 0.0f, 1.0f);
        const float C = std::clamp (p.color, 0.0f, 1.0f);
        vel = std::pow (std::clamp (p.velocity, 0.0f, 1.0f), 1.3f);
        // Pan angle θ = (pan + 1)π/4, with pan below −1 taken as −1 and above 1 as 1. The gains
        // are √2·cos θ and √2·sin θ, so l² + r² = 2 everywhere and centre pan gives 1 on each
        // side. Example: pan −0.3 gives θ = 0.175π.
        const float th = p.pan < -1 ? 0.0f : (std::min (p.pan, 1.0f) + 1) * static_cast<float> (pi) / 4;
        pl = std::sqrt (2.0f) * std::cos (th);
        pr = std::sqrt (2.0f) * std::sin (th);
        body = p.body;
        snap = p.snap;
        synth = p.synthGain;
        sgain = p.sampleGain;
        sst = 0;
        ph0 = ph1 = 0;
        for (float& e : envL)
            e = 1;
        flt1.s1 = flt1.s2 = flt2.s1 = flt2.s2 = 0;
        // The damping values the filter-coefficient test checks as 1/0.7, 1/0.9, 1/1.7, 1/1.2 and
        // 1/0.6.
        const float k07 = 1.4285714f, k09 = 1.1111112f, k17 = 0.5882353f, k12 = 0.8333333f, k06 = 1.6666666f;
        // Per model, this sets the tone frequencies f0 and f1 scaled by R, the sweep depth, the
        // four envelope multipliers and the filter cutoffs. The tone and noise T60 values grow
        // with D. Where f1 is 0 (models 2 and 4), ph1 never moves, so s2 stays 0. Model 1 sets
        // only flt1.
        switch (model)
        {
            case 0:
                f0 = 185 * R;
                f1 = 330 * R;
                sweep = 0.6f;
                envM[0] = tau (0.008f, fs);
                envM[1] = t60 (0.05f + 0.22f * D, fs);
                envM[2] = t60 (0.07f + 0.42f * D, fs);
                envM[3] = tau (0.002f, fs);
                flt1.set (1500, k07, fs, false);
                flt2.set (3500 + 10500 * C, k07, fs, true);
                break;
            case 1:
                f0 = 240 * R;
                f1 = 420 * R;
                sweep = 1.0f;
                envM[0] = tau (0.005f, fs);
                envM[1] = t60 (0.025f + 0.1f * D, fs);
                envM[2] = t60 (0.04f + 0.22f * D, fs);
                envM[3] = tau (0.0015f, fs);
                // Cutoff scales with √R rather than R. For example, pitch −12 and C = 0.2 give
                // √0.5 × 5000 ≈ 3536 Hz.
                flt1.set (std::sqrt (R) * (4000 + 5000 * C), k09, fs, true);
                break;
            case 2:
                f0 = 210 * R;
                f1 = 0;
                sweep = 0.3f;
                envM[0] = tau (0.010f, fs);
                envM[1] = t60 (0.04f, fs);
                envM[2] = t60 (0.1f + 0.45f * D, fs);
                envM[3] = tau (0.0032f, fs);
                // Cutoff scales with R. For example, pitch 12 and C = 0 give 1800 Hz.
                flt1.set ((900 + 900 * C) * R, k17, fs, true);
                flt2.set (400, k07, fs, false);
                break;
            case 3:
                f0 = 1700 * R;
                f1 = 480 * R;
                sweep = 0.15f;
                envM[0] = tau (0.003f, fs);
                envM[1] = t60 (0.02f + 0.05f * D, fs);
                envM[2] = t60 (0.03f + 0.14f * D, fs);
                envM[3] = tau (0.0012f, fs);
                flt1.set (2600 * R, k12, fs, true);
                flt2.set (2500 + 4000 * C, 1.0f, fs, true);
                break;
            case 4:
                f0 = 160 * R;
                f1 = 0;
                sweep = 0.8f;
                envM[0] = tau (0.006f, fs);
                envM[1] = t60 (0.03f + 0.08f * D, fs);
                envM[2] = t60 (0.05f + 0.6f * D, fs);
                envM[3] = tau (0.001f, fs);
                flt1.set (300 + 3500 * C, k06, fs, true);
                flt2.set (15000, k06, fs, false);
                break;
            default:
                f0 = 160 * R;
                f1 = 255 * R;
                sweep = 0.35f;
                envM[0] = tau (0.020f, fs);
                envM[1] = t60 (0.1f + 0.3f * D, fs);
                envM[2] = t60 (0.08f + 0.4f * D, fs);
                envM[3] = tau (0.003f, fs);
                flt1.set (600, k07, fs, false);
                flt2.set (2500 + 4500 * C, k07, fs, true);
                break;
        }
        // The sample layer is attached only when there are at least two frames and a positive
        // sampleGain. Otherwise smp is cleared, so a retrigger drops any earlier sample. sstep =
        // 2^(pitch/12) × sample rate / fs; for example, a 44100 Hz sample in a 48000 Hz voice
        // steps 0.91875 frames per output.
        if (s != nullptr && s->left.size() >= 2 && sgain > 0)
        {
            smp = s;
            spos = 0;
            sstep = std::pow (2.0, pitch / 12.0) * (s->sampleRate / fs);
            senv = 1;
            // With D ≥ 0.5 the sample plays unfaded. Below that, the fade's T60 is 0.04 × 60^(2D)
            // s: 0.04 s at D = 0, about 0.31 s at D = 0.25, and nearing 2.4 s just below 0.5.
            scoef = D >= 0.5f ? 1.0f : t60 (0.04f * std::pow (60.0f, 2 * D), fs);
        }
        else
            smp = nullptr;
        active = true;
    }

    // Adds into L and Rt; an inactive voice writes nothing and does not advance sst. Each sample
    // runs the synth layer, then the sample layer, then velocity and pan. The synth layer runs
    // only while synth > 0, so otherwise phases, envelopes and noise stand still. The end test
    // runs once, after the loop.
    void render (float* L, float* Rt, int count)
    {
        if (!active)
            return;
        for (int i = 0; i < count; ++i)
        {
            float s = 0;
            if (synth > 0)
            {
                // The pitch sweep multiplies both tone frequencies by 1 + sweep × pitch level,
                // falling from 1 + sweep towards 1. Each phase is wrapped by subtracting 1 once.
                const float m = 1 + sweep * envL[0];
                ph0 += f0 * m / fs;
                if (ph0 >= 1)
                    ph0 -= 1;
                ph1 += f1 * m / fs;
                if (ph1 >= 1)
                    ph1 -= 1;
                // Envelopes advance before they are read, so the first sample already uses level ×
                // multiplier rather than 1.
                for (int e = 0; e < 4; ++e)
                    envL[e] *= envM[e];
                // xorshift32 step. The state moves once per synth sample and is shared across
                // triggers, so two voices with equal state and equal parameters render
                // identically.
                ns ^= ns << 13;
                ns ^= ns >> 17;
                ns ^= ns << 5;
                // The state is read as a signed 32-bit integer and scaled to a float noise value
                // n. Every model uses it only through filters, the burst or the click.
                const float n = static_cast<float> (static_cast<int32_t> (ns)) * 4.656613e-10f;
                const float s1 = static_cast<float> (std::sin (2 * pi * ph0));
                const float s2 = static_cast<float> (std::sin (2 * pi * ph1));
                const float tone = envL[1], noiseE = envL[2], click = envL[3];
                float o = 0;
                switch (model)
                {
                    case 0:
                        // Noise path is flt1 high-pass into flt2 low-pass. The click is raw noise
                        // on the fast click envelope.
                        o = 1.1f * body * (0.62f * s1 + 0.38f * s2) * tone + 0.9f * snap * flt2.LP (flt1.HP (n)) * noiseE + 0.5f * n * click;
                        break;
                    case 1:
                        o = body * (0.55f * s1 + 0.45f * s2) * tone + 1.6f * snap * flt1.BP (n) * noiseE + 0.6f * n * click;
                        break;
                    case 2:
                    {
                        // Burst timing comes from the absolute sample count idx = sst + i, not
                        // from i, so the bursts land on the same sample however the render calls
                        // are split.
                        const int64_t idx = sst + i;
                        const double t = static_cast<double> (idx) / fs * 1000.0;
                        // "from t = 9 on": decided exactly as idx × 1000 ≥ 9 × fs.
                        const bool after9 = static_cast<double> (idx) * 1000.0 >= 9.0 * fs;
                        const bool after19 = static_cast<double> (idx) * 1000.0 >= 19.0 * fs;
                        // Pulses with a 3.2 ms time constant start at 9 ms and 19 ms. At 48 kHz
                        // the 9 ms test is idx·1000 ≥ 432000, first true at idx 432; the 19 ms
                        // test is first true at idx 912.
                        const float p9 = after9 ? static_cast<float> (std::exp (-(t - 9) / 3.2)) : 0.0f;
                        const float p19 = after19 ? static_cast<float> (std::exp (-(t - 19) / 3.2)) : 0.0f;
                        const float tail = after19 ? 0.8f * noiseE : 0.0f;
                        // Click plus pulses, capped at 1. From 19 ms on, the burst is never below
                        // 0.8 × the noise envelope, which forms the tail. Before 19 ms the tail is
                        // 0, so only click and p9 count.
                        const float burst = std::max (tail, std::min (1.0f, click + p9 + p19));
                        o = 0.6f * body * s1 * tone + 2.6f * snap * flt2.HP (flt1.BP (n)) * burst;
                        break;
                    }
                    case 3:
                        // The tone path is a sine plus a ±0.4 square from ph1, band-passed by
                        // flt1. This model has no click term, so body and snap both 0 give exact
                        // silence.
                        o = 2.4f * body * flt1.BP (0.6f * s1 + (ph1 < 0.5f ? 0.4f : -0.4f)) * tone + 0.9f * snap * flt2.BP (n) * noiseE;
                        break;
                    case 4:
                        o = 0.8f * body * s1 * tone + 1.15f * snap * flt2.LP (flt1.HP (n)) * noiseE + 0.4f * n * click;
                        break;
                    default:
                        // tanh soft-clips the two-sine mix before the tone envelope scales it.
                        o = body * std::tanh (1.6f * (0.6f * s1 + 0.4f * s2)) * tone + 0.75f * snap * flt2.LP (flt1.HP (n)) * noiseE + 0.3f * n * click;
                        break;
                }
                // synthGain scales only the synth layer; the sample layer has its own gain below.
                s = o * synth;
            }
            if (smp != nullptr)
            {
                // Interpolation needs frame j + 1, so once j + 1 reaches the frame count the layer
                // ends on that sample without output. The last frame is therefore read only as an
                // interpolation partner. Example: with 5 frames at step 1, outputs 0..3 sound and
                // output 4 ends the layer.
                const auto j = static_cast<size_t> (spos);
                if (j + 1 >= smp->left.size())
                    smp = nullptr;
                else
                {
                    const float f = static_cast<float> (spos - static_cast<double> (j));
                    const float l = smp->left[j] * (1 - f) + smp->left[j + 1] * f;
                    const float r = smp->right[j] * (1 - f) + smp->right[j + 1] * f;
                    spos += sstep;
                    // Mono mix of both channels times the fade. The fade is applied before senv
                    // advances, so the sample on which senv drops below 1e-4 still sounds at its
                    // earlier level.
                    const float value = 0.5f * (l + r) * senv;
                    senv *= scoef;
                    if (senv < 0.0001f)
                        smp = nullptr;
                    s += value * sgain;
                }
            }
            // Velocity and pan apply to both layers together, and the result is added into the
            // buffers rather than stored.
            s *= vel;
            L[i] += pl * s;
            Rt[i] += pr * s;
        }
        // sst counts every rendered sample, even while the synth is off.
        sst += count;
        // The end rule runs once per call, including a zero-length call. With no sample attached,
        // the voice ends when synth is not positive or when the tone and noise levels are both
        // below 1e-4. Pitch and click levels never keep it alive.
        if (smp == nullptr && (synth <= 0 || (envL[1] < 0.0001f && envL[2] < 0.0001f)))
            active = false;
    }
};

// Largest absolute value over both channels.
float peakOf (const Stereo& s)
{
    float peak = 0;
    for (size_t i = 0; i < s.left.size(); ++i)
        peak = std::max ({ peak, std::abs (s.left[i]), std::abs (s.right[i]) });
    return peak;
}

// Left is 0.01(i+1) and right is −0.005(i+1), so every frame, including frame 0, is nonzero and
// distinct from its neighbours.
rk::SampleData makeRamp (size_t frames, double rate)
{
    rk::SampleData d;
    d.sampleRate = rate;
    for (size_t i = 0; i < frames; ++i)
    {
        d.left.push_back (0.01f * static_cast<float> (i + 1));
        d.right.push_back (-0.005f * static_cast<float> (i + 1));
    }
    return d;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST (VoiceSeeds, MatchTheListedValues)
{
    // Pins voiceNoiseSeed to fixed values, so every test that seeds through makeVoice or RefVoice
    // sees the same noise sequence.
    EXPECT_EQ (rk::voiceNoiseSeed (0), 0x9F37782Du);
    EXPECT_EQ (rk::voiceNoiseSeed (1), 0x9C377A9Eu);
    EXPECT_EQ (rk::voiceNoiseSeed (31), 0xBE374BD8u);
}

TEST (VoiceTrigger, InactiveUntilTriggeredAndInactiveRenderDoesNothing)
{
    rk::Voice v = makeVoice();
    EXPECT_FALSE (v.active);
    // The buffer is prefilled with 0.25 so that an inactive render that wrote or cleared anything
    // would show.
    Stereo out (64, 0.25f);
    v.render (out.left.data(), out.right.data(), 64);
    for (float x : out.left)
        EXPECT_EQ (x, 0.25f);
    EXPECT_EQ (v.samplesSinceTrigger, 0);

    // Trigger leaves all four envelopes at level 1 and phase 0, ready for the first sample.
    v.trigger (makeParams(), nullptr);
    EXPECT_TRUE (v.active);
    EXPECT_EQ (v.samplesSinceTrigger, 0);
    EXPECT_EQ (v.phase[0], 0.0f);
    EXPECT_EQ (v.toneEnv.level, 1.0f);
    EXPECT_EQ (v.pitchEnv.level, 1.0f);
    EXPECT_EQ (v.noiseEnv.level, 1.0f);
    EXPECT_EQ (v.clickEnv.level, 1.0f);
}

TEST (VoiceTrigger, PitchIsClampedToPlusMinus48Semitones)
{
    rk::Voice a = makeVoice(), b = makeVoice();
    auto p = makeParams (0);
    p.pitch = 60.0f;
    a.trigger (p, nullptr);
    p.pitch = 48.0f;
    b.trigger (p, nullptr);
    // Pitch 60 clamps to 48, giving R = 2^4 = 16, so 185 Hz becomes 2960 Hz.
    EXPECT_FLOAT_EQ (a.toneFreq[0], 185.0f * 16.0f);
    EXPECT_FLOAT_EQ (a.toneFreq[1], 330.0f * 16.0f);
    EXPECT_EQ (a.toneFreq, b.toneFreq);

    p.pitch = -60.0f;
    a.trigger (p, nullptr);
    p.pitch = -48.0f;
    b.trigger (p, nullptr);
    EXPECT_FLOAT_EQ (a.toneFreq[0], 185.0f / 16.0f);
    EXPECT_EQ (a.toneFreq, b.toneFreq);

    p.pitch = 12.0f;
    a.trigger (p, nullptr);
    EXPECT_FLOAT_EQ (a.toneFreq[0], 370.0f);
}

TEST (VoiceTrigger, PitchRatioAlsoScalesTheSampleStep)
{
    const auto data = makeRamp (100, 48000.0);
    rk::Voice v = makeVoice (48000.0f);
    auto p = makeParams();
    p.sampleGain = 1.0f;
    p.pitch = 60.0f;
    v.trigger (p, &data);
    // The sample step uses the same clamped pitch: +48 semitones at equal rates gives 16, and −48
    // gives 1/16.
    EXPECT_DOUBLE_EQ (v.sampleStep, 16.0);
    p.pitch = -60.0f;
    v.trigger (p, &data);
    EXPECT_DOUBLE_EQ (v.sampleStep, 1.0 / 16.0);
}

TEST (VoiceTrigger, ModelIndexIsClamped)
{
    for (int raw : { -1, -100, 0, 3, 5, 6, 9, 1000 })
    {
        rk::Voice v = makeVoice();
        auto p = makeParams (raw);
        v.trigger (p, nullptr);
        // 9 and 1000 become 5; any negative index becomes 0.
        EXPECT_EQ (v.model, std::clamp (raw, 0, 5)) << raw;
    }

    // Model 9 sounds as DEEP, -1 as HOUSE.
    for (auto [raw, clamped] : { std::pair{ 9, 5 }, std::pair{ -1, 0 } })
    {
        rk::Voice a = makeVoice(), b = makeVoice();
        a.trigger (makeParams (raw), nullptr);
        b.trigger (makeParams (clamped), nullptr);
        // Same seed and same parameters, so the clamped and unclamped models must match sample for
        // sample.
        const Stereo oa = renderAll (a, 2000), ob = renderAll (b, 2000);
        EXPECT_EQ (oa.left, ob.left);
        EXPECT_EQ (oa.right, ob.right);
    }
}

TEST (VoiceTrigger, ConstantPowerPanLaw)
{
    rk::Voice v = makeVoice();
    auto p = makeParams();

    p.pan = 0.0f;
    v.trigger (p, nullptr);
    EXPECT_NEAR (v.panLeft, 1.0f, 1e-6f);
    EXPECT_NEAR (v.panRight, 1.0f, 1e-6f);

    p.pan = -1.0f;
    v.trigger (p, nullptr);
    EXPECT_NEAR (v.panLeft, std::sqrt (2.0f), 1e-6f);
    EXPECT_NEAR (v.panRight, 0.0f, 1e-6f);

    p.pan = 1.0f;
    v.trigger (p, nullptr);
    EXPECT_NEAR (v.panLeft, 0.0f, 1e-6f);
    EXPECT_NEAR (v.panRight, std::sqrt (2.0f), 1e-6f);

    // Beyond ±1 acts as ±1.
    p.pan = -3.0f;
    v.trigger (p, nullptr);
    EXPECT_NEAR (v.panLeft, std::sqrt (2.0f), 1e-6f);
    EXPECT_NEAR (v.panRight, 0.0f, 1e-6f);
    p.pan = 7.0f;
    v.trigger (p, nullptr);
    EXPECT_NEAR (v.panLeft, 0.0f, 1e-6f);
    EXPECT_NEAR (v.panRight, std::sqrt (2.0f), 1e-6f);

    // Constant power everywhere in between, and the angle follows (pan + 1) π / 4.
    for (float pan = -1.0f; pan <= 1.0f; pan += 0.125f)
    {
        p.pan = pan;
        v.trigger (p, nullptr);
        EXPECT_NEAR (v.panLeft * v.panLeft + v.panRight * v.panRight, 2.0f, 1e-5f) << pan;
        const double theta = (pan + 1.0) * pi / 4.0;
        EXPECT_NEAR (v.panLeft, std::sqrt (2.0) * std::cos (theta), 1e-6) << pan;
        EXPECT_NEAR (v.panRight, std::sqrt (2.0) * std::sin (theta), 1e-6) << pan;
    }
}

TEST (VoiceTrigger, VelocityCurveIsPower1Point3)
{
    rk::Voice v = makeVoice();
    auto p = makeParams();
    for (float vel : { 0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f })
    {
        p.velocity = vel;
        v.trigger (p, nullptr);
        // For example, velocity 0.5 gives 0.5^1.3 ≈ 0.406.
        EXPECT_NEAR (v.velocityGain, std::pow (vel, 1.3), 1e-6) << vel;
    }
    p.velocity = 1.7f;
    v.trigger (p, nullptr);
    // Velocity above 1 clamps to 1; below 0 it clamps to 0.
    EXPECT_FLOAT_EQ (v.velocityGain, 1.0f);
    p.velocity = -0.5f;
    v.trigger (p, nullptr);
    EXPECT_EQ (v.velocityGain, 0.0f);
}

TEST (VoiceTrigger, CopiesLevelsUnclamped)
{
    rk::Voice v = makeVoice();
    auto p = makeParams();
    p.body = 1.5f;
    p.snap = -0.25f;
    p.synthGain = 2.0f;
    p.sampleGain = 3.0f;
    v.trigger (p, nullptr);
    // Out-of-range body, snap and gains are stored exactly as given.
    EXPECT_EQ (v.body, 1.5f);
    EXPECT_EQ (v.snap, -0.25f);
    EXPECT_EQ (v.synthGain, 2.0f);
    EXPECT_EQ (v.sampleGain, 3.0f);
}

TEST (VoiceTrigger, EnvelopeMultipliersFollowTheirDefinitions)
{
    struct Row
    {
        int model;
        float pitchTau, clickTau;
        // Each row gives the τ values of the pitch and click envelopes and the T60 line of the
        // tone and noise envelopes. Model 2's tone B is 0, so its tone T60 ignores D.
        float toneA, toneB, noiseA, noiseB; // T60 = A + B × D
    };
    const Row rows[] = {
        { 0, 0.008f, 0.002f, 0.05f, 0.22f, 0.07f, 0.42f },
        { 1, 0.005f, 0.0015f, 0.025f, 0.1f, 0.04f, 0.22f },
        { 2, 0.010f, 0.0032f, 0.04f, 0.0f, 0.1f, 0.45f },
        { 3, 0.003f, 0.0012f, 0.02f, 0.05f, 0.03f, 0.14f },
        { 4, 0.006f, 0.001f, 0.03f, 0.08f, 0.05f, 0.6f },
        { 5, 0.020f, 0.003f, 0.1f, 0.3f, 0.08f, 0.4f },
    };
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
        for (const auto& row : rows)
            for (float D : { 0.0f, 0.3f, 1.0f })
            {
                rk::Voice v = makeVoice (fs);
                auto p = makeParams (row.model);
                p.decay = D;
                v.trigger (p, nullptr);
                // Example: model 0 at D = 0.3 gives tone T60 = 0.05 + 0.066 = 0.116 s, that is
                // 5568 samples at 48 kHz.
                const double tone = row.toneA + row.toneB * D, noise = row.noiseA + row.noiseB * D;
                EXPECT_NEAR (v.pitchEnv.multiplier, std::exp (-1.0 / (row.pitchTau * fs)), 2e-7);
                EXPECT_NEAR (v.clickEnv.multiplier, std::exp (-1.0 / (row.clickTau * fs)), 2e-7);
                EXPECT_NEAR (v.toneEnv.multiplier, std::exp (-std::log (1000.0) / (tone * fs)), 2e-7);
                EXPECT_NEAR (v.noiseEnv.multiplier, std::exp (-std::log (1000.0) / (noise * fs)), 2e-7);

                // A T60 envelope falls by 60 dB (to 0.001) after T seconds.
                const auto samples = static_cast<int> (std::lround (tone * fs));
                // Rounding T·fs to whole samples shifts the result slightly, hence the 0.0001
                // tolerance.
                EXPECT_NEAR (std::pow (static_cast<double> (v.toneEnv.multiplier), samples), 0.001, 0.0001)
                    << row.model << " " << D;
            }

    // D is clamped to 0..1.
    rk::Voice a = makeVoice(), b = makeVoice();
    auto p = makeParams (0);
    p.decay = 5.0f;
    a.trigger (p, nullptr);
    p.decay = 1.0f;
    b.trigger (p, nullptr);
    // Decay 5 must act exactly as 1, and −2 exactly as 0.
    EXPECT_EQ (a.toneEnv.multiplier, b.toneEnv.multiplier);
    p.decay = -2.0f;
    a.trigger (p, nullptr);
    p.decay = 0.0f;
    b.trigger (p, nullptr);
    EXPECT_EQ (a.noiseEnv.multiplier, b.noiseEnv.multiplier);
}

TEST (VoiceTrigger, ModelFrequenciesAndSweepDepths)
{
    // Frequencies and sweep depth per model at pitch 0, where R = 1.
    const float expected[6][3] = { { 185, 330, 0.6f }, { 240, 420, 1.0f }, { 210, 0, 0.3f }, { 1700, 480, 0.15f }, { 160, 0, 0.8f }, { 160, 255, 0.35f } };
    for (int m = 0; m < 6; ++m)
    {
        rk::Voice v = makeVoice();
        v.trigger (makeParams (m), nullptr);
        EXPECT_FLOAT_EQ (v.toneFreq[0], expected[m][0]);
        EXPECT_FLOAT_EQ (v.toneFreq[1], expected[m][1]);
        EXPECT_FLOAT_EQ (v.sweepDepth, expected[m][2]);
    }
}

TEST (VoiceTrigger, FilterCoefficients)
{
    // Recomputes a1..a3 in double from fc, k and fs and compares with a relative tolerance of
    // 1e-5.
    auto check = [] (const rk::VoiceFilter& f, double fc, double k, double fs)
    {
        const double g = std::tan (pi * fc / fs);
        const double a1 = 1.0 / (1.0 + g * (g + k));
        EXPECT_NEAR (f.k, k, 1e-6);
        EXPECT_NEAR (f.a1, a1, 1e-5 * a1);
        EXPECT_NEAR (f.a2, g * a1, 1e-5 * g * a1);
        EXPECT_NEAR (f.a3, g * g * a1, 1e-5 * g * g * a1);
    };

    rk::Voice v = makeVoice (48000.0f);
    auto p = makeParams (0);
    p.color = 0.5f;
    v.trigger (p, nullptr);
    check (v.filter1, 1500.0, 1.0 / 0.7, 48000.0);
    // Model 0 at C = 0.5 gives a filter2 cutoff of 3500 + 5250 = 8750 Hz.
    check (v.filter2, 3500.0 + 10500.0 * 0.5, 1.0 / 0.7, 48000.0);

    // A variable cutoff is limited to 0.45 fs: HOUSE at C = 1 asks 14000 Hz of a 22050 Hz voice.
    rk::Voice low = makeVoice (22050.0f);
    p.color = 1.0f;
    low.trigger (p, nullptr);
    // 14000 Hz is limited to 0.45 × 22050 = 9922.5 Hz.
    check (low.filter2, 0.45 * 22050.0, 1.0 / 0.7, 22050.0);

    // TIGHT: √R × (4000 + 5000 C), only filter1 is set.
    p = makeParams (1);
    p.pitch = -12.0f;
    p.color = 0.2f;
    v.trigger (p, nullptr);
    check (v.filter1, std::sqrt (0.5) * (4000.0 + 5000.0 * 0.2), 1.0 / 0.9, 48000.0);

    // CLAP, RIM, NOISE, DEEP.
    p = makeParams (2);
    p.pitch = 12.0f;
    p.color = 0.0f;
    v.trigger (p, nullptr);
    // Pitch 12 gives R = 2, and C = 0 leaves 900 × 2 = 1800 Hz.
    check (v.filter1, 900.0 * 2.0, 1.0 / 1.7, 48000.0);
    check (v.filter2, 400.0, 1.0 / 0.7, 48000.0);

    p = makeParams (3);
    p.color = 1.0f;
    v.trigger (p, nullptr);
    check (v.filter1, 2600.0, 1.0 / 1.2, 48000.0);
    // RIM at C = 1 gives filter2 a cutoff of 2500 + 4000 = 6500 Hz with k = 1.
    check (v.filter2, 6500.0, 1.0, 48000.0);

    p = makeParams (4);
    p.color = 1.0f;
    v.trigger (p, nullptr);
    // C = 1 gives 300 + 3500 = 3800 Hz; filter2 stays fixed at 15000 Hz.
    check (v.filter1, 3800.0, 1.0 / 0.6, 48000.0);
    check (v.filter2, 15000.0, 1.0 / 0.6, 48000.0);

    rk::Voice v441 = makeVoice (44100.0f);
    p = makeParams (5);
    p.color = 0.0f;
    v441.trigger (p, nullptr);
    check (v441.filter1, 600.0, 1.0 / 0.7, 44100.0);
    check (v441.filter2, 2500.0, 1.0 / 0.7, 44100.0);
}

TEST (VoiceTrigger, TriggerNeverReseedsTheNoise)
{
    rk::Voice v = makeVoice (48000.0f, 3);
    v.trigger (makeParams(), nullptr);
    // Trigger does not touch the seed makeVoice set; a render advances it; the next trigger keeps
    // the advanced state.
    EXPECT_EQ (v.noiseState, rk::voiceNoiseSeed (3));
    Stereo out (100);
    v.render (out.left.data(), out.right.data(), 100);
    const uint32_t after = v.noiseState;
    EXPECT_NE (after, rk::voiceNoiseSeed (3));
    v.trigger (makeParams(), nullptr);
    EXPECT_EQ (v.noiseState, after);
}

// ---------------------------------------------------------------------------------------------

TEST (VoiceRender, MatchesALiteralTranscriptionOfTheDefinition)
{
    for (float fs : { 44100.0f, 48000.0f })
        for (int m = 0; m < 6; ++m)
            for (float pitch : { -20.0f, 0.0f, 7.5f })
                for (float decay : { 0.0f, 0.6f })
                    for (float color : { 0.1f, 0.9f })
                    {
                        auto p = makeParams (m);
                        p.pitch = pitch;
                        p.decay = decay;
                        p.color = color;
                        p.pan = -0.3f;
                        p.velocity = 0.8f;
                        p.body = 0.7f;
                        p.snap = 0.6f;

                        rk::Voice v = makeVoice (fs, 5);
                        RefVoice r;
                        r.fs = fs;
                        r.ns = rk::voiceNoiseSeed (5);
                        v.trigger (p, nullptr);
                        r.trigger (p, nullptr);

                        const int n = static_cast<int> (fs * 0.25f);
                        // Same chunks for both: the end test runs once per render call.
                        const Stereo out = renderChunked (v, n, { 32, 7, 1, 100, 13 });
                        const Stereo ref = renderChunked (r, n, { 32, 7, 1, 100, 13 });

                        const float peak = peakOf (ref);
                        // The peak must exceed 0.01 so that the relative tolerance cannot pass on
                        // near-silence.
                        ASSERT_GT (peak, 0.01f);
                        float maxDiff = 0;
                        for (size_t i = 0; i < ref.left.size(); ++i)
                            maxDiff = std::max ({ maxDiff, std::abs (out.left[i] - ref.left[i]),
                                                  std::abs (out.right[i] - ref.right[i]) });
                        EXPECT_LT (maxDiff, 2e-5f * peak) << "model " << m << " fs " << fs << " pitch " << pitch
                                                          << " decay " << decay << " color " << color;
                        EXPECT_EQ (v.noiseState, r.ns);
                        EXPECT_EQ (v.active, r.active);
                        EXPECT_EQ (v.samplesSinceTrigger, r.sst);
                    }
}

TEST (VoiceRender, RenderAddsIntoTheBuffers)
{
    // Two identical voices: one renders into zeros and one into a prefilled buffer. The mixed
    // result must equal the prefill plus the clean output.
    rk::Voice a = makeVoice(), b = makeVoice();
    a.trigger (makeParams (0), nullptr);
    b.trigger (makeParams (0), nullptr);
    const Stereo clean = renderAll (a, 512);
    Stereo pre (512);
    for (size_t i = 0; i < 512; ++i)
    {
        pre.left[i] = 0.25f + 0.001f * static_cast<float> (i);
        pre.right[i] = -0.5f;
    }
    Stereo mixed = pre;
    b.render (mixed.left.data(), mixed.right.data(), 512);
    for (size_t i = 0; i < 512; ++i)
    {
        EXPECT_FLOAT_EQ (mixed.left[i], pre.left[i] + clean.left[i]);
        EXPECT_FLOAT_EQ (mixed.right[i], pre.right[i] + clean.right[i]);
    }
}

// Three identical voices rendered in one call, one sample at a time, and in odd chunks that
// include a zero-length call must give bit-identical output.
TEST (VoiceRender, OutputDoesNotDependOnHowRenderIsSplit)
{
    const rk::SampleData data = makeRamp (3000, 44100.0);
    for (int m = 0; m < 6; ++m)
    {
        auto p = makeParams (m);
        p.sampleGain = 0.5f;
        p.decay = 0.3f;
        rk::Voice a = makeVoice (48000.0f, 2), b = makeVoice (48000.0f, 2), c = makeVoice (48000.0f, 2);
        a.trigger (p, &data);
        b.trigger (p, &data);
        c.trigger (p, &data);
        // The 3000-frame sample at step 0.91875 alone lasts about 3265 samples, so no voice can
        // end inside the 2400 samples.
        const int n = 2400; // shorter than every voice here: the end test is once per render call
        const Stereo whole = renderAll (a, n);
        EXPECT_TRUE (a.active);
        const Stereo ones = renderChunked (b, n, { 1 });
        const Stereo odd = renderChunked (c, n, { 31, 1, 32, 5, 17, 0, 64 });
        EXPECT_EQ (whole.left, ones.left) << m;
        EXPECT_EQ (whole.right, ones.right) << m;
        EXPECT_EQ (whole.left, odd.left) << m;
        EXPECT_EQ (whole.right, odd.right) << m;
    }
}

TEST (VoiceRender, ClapHasThreeBurstsAt0And9And19Milliseconds)
{
    // Body 0 leaves 2.6 × snap × HP2(BP1(n)) × burst: the bursts show as jumps of the short-window
    // level right at 9 ms and 19 ms, wherever the render calls split the output.
    const float fs = 48000.0f;
    auto p = makeParams (2);
    p.body = 0.0f;
    p.snap = 1.0f;
    p.decay = 0.0f;
    p.color = 0.5f;

    for (const std::vector<int>& split : { std::vector<int>{ 4800 }, std::vector<int>{ 32 }, std::vector<int>{ 1 },
                                           std::vector<int>{ 431, 1, 1, 7 }, std::vector<int>{ 100, 3 } })
    {
        rk::Voice v = makeVoice (fs, 7);
        v.trigger (p, nullptr);
        const Stereo out = renderChunked (v, 4800, split);

        // RMS of the left channel over [from, to).
        auto level = [&] (int from, int to)
        {
            double sum = 0;
            for (int i = from; i < to; ++i)
                sum += static_cast<double> (out.left[static_cast<size_t> (i)]) * out.left[static_cast<size_t> (i)];
            return std::sqrt (sum / (to - from));
        };
        const int at9 = 432, at19 = 912; // exactly 9 ms and 19 ms at 48 kHz
        // Before each burst the level has fallen well below the burst's own level.
        EXPECT_GT (level (at9, at9 + 24), 4.0 * level (at9 - 24, at9));
        EXPECT_GT (level (at19, at19 + 24), 2.5 * level (at19 - 24, at19));
        // The first burst at 0 ms is louder than the silence gap before the second.
        EXPECT_GT (level (0, 48), 4.0 * level (at9 - 48, at9));

        // Exact onset: the same values as the literal transcription, to rounding.
        RefVoice r;
        r.fs = fs;
        r.ns = rk::voiceNoiseSeed (7);
        r.trigger (p, nullptr);
        Stereo ref (4800);
        r.render (ref.left.data(), ref.right.data(), 4800);
        // The six samples around each onset, compared with the transcription.
        for (int i : { at9 - 1, at9, at9 + 1, at19 - 1, at19, at19 + 1 })
            EXPECT_NEAR (out.left[static_cast<size_t> (i)], ref.left[static_cast<size_t> (i)], 1e-5f) << i;
    }
}

TEST (VoiceRender, ClapBurstStartsOnTheSampleWhereTReachesNineMs)
{
    // t = 9 ms falls exactly on sample 432 at 48 kHz ("from t = 9 on" includes it); 19 ms on 912.
    // The transcription decides t >= 9 in exact arithmetic; a burst one sample late would leave
    // sample 432 at about a sixteenth of its value.
    const float fs = 48000.0f;
    auto p = makeParams (2);
    p.body = 0.0f;
    p.snap = 1.0f;
    rk::Voice v = makeVoice (fs, 0);
    v.trigger (p, nullptr);
    RefVoice r;
    r.fs = fs;
    r.ns = rk::voiceNoiseSeed (0);
    r.trigger (p, nullptr);
    // Chunks of 432, 1, 479, 1, 87 make samples 432 and 912 each a one-sample render call, so the
    // onsets sit right on call boundaries.
    const Stereo out = renderChunked (v, 1000, { 432, 1, 479, 1, 87 });
    Stereo ref (1000);
    r.render (ref.left.data(), ref.right.data(), 1000);
    // With the burst beginning one sample late, sample 432 would be about 1/16 of its value.
    ASSERT_GT (std::abs (ref.left[432]), 1e-4f);
    EXPECT_NEAR (out.left[432] / ref.left[432], 1.0f, 1e-3f);
    EXPECT_NEAR (out.left[912] / ref.left[912], 1.0f, 1e-3f);
}

TEST (VoiceRender, VelocityZeroIsSilentButTheVoiceRunsUntilItsEnvelopesEnd)
{
    rk::Voice v = makeVoice();
    auto p = makeParams (0);
    p.velocity = 0.0f;
    v.trigger (p, nullptr);
    Stereo out (480);
    v.render (out.left.data(), out.right.data(), 480);
    for (size_t i = 0; i < 480; ++i)
    {
        EXPECT_EQ (out.left[i], 0.0f);
        EXPECT_EQ (out.right[i], 0.0f);
    }
    EXPECT_TRUE (v.active);
    EXPECT_LT (v.toneEnv.level, 1.0f); // the envelopes advance
    int blocks = 0;
    while (v.active && blocks < 10000)
    {
        v.render (out.left.data(), out.right.data(), 480);
        ++blocks;
    }
    EXPECT_FALSE (v.active);
    // Model 0 at D = 0.45 has a noise T60 of about 0.26 s, which ends after roughly 35 blocks of
    // 480.
    EXPECT_GT (blocks, 2);
}

TEST (VoiceRender, VoiceEndsByTheEndRule)
{
    for (int m = 0; m < 6; ++m)
        for (float D : { 0.0f, 0.5f, 1.0f })
        {
            rk::Voice v = makeVoice (48000.0f);
            auto p = makeParams (m);
            p.decay = D;
            v.trigger (p, nullptr);
            const int block = 64;
            Stereo out (block);
            int rendered = 0;
            // Renders 64-sample blocks, capped at 10 s. After each block, active must equal the
            // end rule applied to the tone and noise levels.
            while (v.active && rendered < 48000 * 10)
            {
                const bool wasAlive = v.toneEnv.level >= 0.0001f || v.noiseEnv.level >= 0.0001f;
                EXPECT_TRUE (wasAlive); // it did not stay alive past a block that ended both envelopes
                v.render (out.left.data(), out.right.data(), block);
                rendered += block;
                const bool bothLow = v.toneEnv.level < 0.0001f && v.noiseEnv.level < 0.0001f;
                EXPECT_EQ (v.active, !bothLow);
            }
            EXPECT_FALSE (v.active);

            // Predicted end: the slower of the two T60 envelopes falls by 80 dB at 4/3 × its T60.
            const double slowerMultiplier = std::max (v.toneEnv.multiplier, v.noiseEnv.multiplier);
            // Example: model 0 at D = 0 has tone 0.05 s and noise 0.07 s. The slower envelope
            // reaches 1e-4 at 0.0933 s, that is 4480 samples. The voice must end between 4479 and
            // 4480 + 65 samples.
            const double endSample = std::log (0.0001) / std::log (slowerMultiplier);
            EXPECT_GE (rendered, static_cast<int> (endSample) - 1) << m << " " << D;
            EXPECT_LE (rendered, static_cast<int> (endSample) + block + 1) << m << " " << D;
        }
}

TEST (VoiceRender, EndTestRunsEvenForAnEmptyRender)
{
    rk::Voice v = makeVoice();
    auto p = makeParams();
    p.synthGain = 0.0f;
    v.trigger (p, nullptr);
    EXPECT_TRUE (v.active);
    v.render (nullptr, nullptr, 0);
    EXPECT_FALSE (v.active);
    EXPECT_EQ (v.samplesSinceTrigger, 0);
}

TEST (VoiceRender, SynthGainZeroWithoutSampleEndsAfterTheFirstRenderAndStandsStill)
{
    rk::Voice v = makeVoice (48000.0f, 4);
    auto p = makeParams (3);
    p.synthGain = 0.0f;
    v.trigger (p, nullptr);
    Stereo out (256, 0.125f);
    v.render (out.left.data(), out.right.data(), 256);
    EXPECT_FALSE (v.active);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ (out.left[i], 0.125f);
    EXPECT_EQ (v.noiseState, rk::voiceNoiseSeed (4));
    EXPECT_EQ (v.phase[0], 0.0f);
    EXPECT_EQ (v.toneEnv.level, 1.0f);
    EXPECT_EQ (v.samplesSinceTrigger, 256);

    // A negative gain is off too.
    p.synthGain = -1.0f;
    v.trigger (p, nullptr);
    v.render (out.left.data(), out.right.data(), 16);
    EXPECT_FALSE (v.active);
}

TEST (VoiceRender, PitchAndClickEnvelopesNeverKeepAVoiceAlive)
{
    rk::Voice v = makeVoice();
    v.trigger (makeParams (0), nullptr);
    v.toneEnv.level = 0.00005f;
    v.noiseEnv.level = 0.00005f;
    v.pitchEnv.level = 1.0f;
    v.clickEnv.level = 1.0f;
    Stereo out (1);
    v.render (out.left.data(), out.right.data(), 1);
    EXPECT_FALSE (v.active);
}

// ---------------------------------------------------------------------------------------------
// Sample layer

TEST (VoiceSample, StepFor44100HzSampleAt48000Hz)
{
    const auto data = makeRamp (1000, 44100.0);
    rk::Voice v = makeVoice (48000.0f);
    auto p = makeParams();
    p.sampleGain = 1.0f;
    v.trigger (p, &data);
    ASSERT_EQ (v.sample, &data);
    // The step is 44100 / 48000 = 0.91875, so 10 samples move the position to 9.1875.
    EXPECT_DOUBLE_EQ (v.sampleStep, 0.91875);
    EXPECT_EQ (v.samplePos, 0.0);
    EXPECT_EQ (v.sampleEnv, 1.0f);

    Stereo out (10);
    v.render (out.left.data(), out.right.data(), 10);
    EXPECT_NEAR (v.samplePos, 9.1875, 1e-12);
}

TEST (VoiceSample, NoLayerWithoutSampleGainOrWithOneFrame)
{
    const auto data = makeRamp (1000, 48000.0);
    const auto one = makeRamp (1, 48000.0);
    rk::Voice v = makeVoice();
    auto p = makeParams();

    p.sampleGain = 0.0f;
    v.trigger (p, &data);
    EXPECT_EQ (v.sample, nullptr);

    p.sampleGain = 1.0f;
    v.trigger (p, &one);
    EXPECT_EQ (v.sample, nullptr);

    v.trigger (p, nullptr);
    EXPECT_EQ (v.sample, nullptr);

    const auto two = makeRamp (2, 48000.0);
    v.trigger (p, &two);
    EXPECT_EQ (v.sample, &two);
}

TEST (VoiceSample, SampleEnvelopeCoefficient)
{
    const auto data = makeRamp (10, 48000.0);
    const float fs = 48000.0f;
    rk::Voice v = makeVoice (fs);
    auto p = makeParams();
    p.sampleGain = 1.0f;

    const std::pair<float, double> cases[] = { { 0.0f, 0.04 }, { 0.25f, 0.04 * std::sqrt (60.0) }, { 0.4f, 0.04 * std::pow (60.0, 0.8) } };
    for (auto [D, T] : cases)
    {
        p.decay = D;
        v.trigger (p, &data);
        EXPECT_NEAR (v.sampleEnvCoef, std::exp (-std::log (1000.0) / (T * fs)), 2e-7) << D;
    }
    EXPECT_NEAR (0.04 * std::sqrt (60.0), 0.31, 0.005);

    // D ≥ 0.5, including an out-of-range 3.0, turns the fade off with a multiplier of exactly 1.
    for (float D : { 0.5f, 0.75f, 1.0f, 3.0f })
    {
        p.decay = D;
        v.trigger (p, &data);
        EXPECT_EQ (v.sampleEnvCoef, 1.0f) << D;
    }
}

TEST (VoiceSample, PlaysToTheLastFrameButNeverOutputsIt)
{
    // Synth off, no fade (D >= 0.5), sample at the host rate: out[i] = 0.5 (l[i] + r[i]) for every
    // frame but the last.
    rk::SampleData d;
    d.sampleRate = 48000.0;
    d.left = { 0.1f, 0.2f, 0.3f, 0.4f, 0.9f };
    d.right = { 0.3f, 0.4f, 0.5f, 0.6f, 0.9f };
    rk::Voice v = makeVoice (48000.0f);
    auto p = makeParams();
    p.synthGain = 0.0f;
    p.sampleGain = 1.0f;
    p.decay = 0.5f;
    v.trigger (p, &d);
    ASSERT_EQ (v.sample, &d);

    Stereo out (8);
    v.render (out.left.data(), out.right.data(), 8);
    // 0.5 × (0.1 + 0.3) = 0.2, and so on. Frame 4 is only an interpolation partner, and the voice
    // then ends, so samples 4..7 stay 0.
    const float expected[] = { 0.2f, 0.3f, 0.4f, 0.5f, 0, 0, 0, 0 };
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR (out.left[i], expected[i] * v.panLeft, 1e-6f) << i;
        EXPECT_NEAR (out.right[i], expected[i] * v.panRight, 1e-6f) << i;
    }
    EXPECT_EQ (v.sample, nullptr);
    EXPECT_FALSE (v.active); // synth off and sample finished
}

TEST (VoiceSample, EndsAtTheRenderAfterTheLastFrameEvenOnABlockBoundary)
{
    rk::SampleData d;
    d.sampleRate = 48000.0;
    d.left = { 0.1f, 0.2f, 0.3f };
    d.right = d.left;
    rk::Voice v = makeVoice (48000.0f);
    auto p = makeParams();
    p.synthGain = 0.0f;
    p.sampleGain = 1.0f;
    p.decay = 1.0f;
    v.trigger (p, &d);
    Stereo out (4);
    v.render (out.left.data(), out.right.data(), 2); // frames 0 and 1
    EXPECT_TRUE (v.active);
    EXPECT_NE (v.sample, nullptr);
    v.render (out.left.data() + 2, out.right.data() + 2, 1); // j = 2: j + 1 is not below 3
    EXPECT_EQ (out.left[2], 0.0f);
    EXPECT_EQ (v.sample, nullptr);
    EXPECT_FALSE (v.active);
}

TEST (VoiceSample, LinearInterpolationAndGains)
{
    rk::SampleData d;
    d.sampleRate = 24000.0; // step 0.5 at 48 kHz
    d.left = { 0.0f, 1.0f, 0.0f, 0.0f };
    d.right = { 0.0f, 0.0f, 1.0f, 0.0f };
    rk::Voice v = makeVoice (48000.0f);
    auto p = makeParams();
    p.synthGain = 0.0f;
    p.sampleGain = 0.5f;
    p.velocity = 0.5f;
    p.pan = -1.0f;
    p.decay = 0.9f;
    v.trigger (p, &d);
    EXPECT_DOUBLE_EQ (v.sampleStep, 0.5);
    Stereo out (8);
    v.render (out.left.data(), out.right.data(), 8);
    // Mono value 0.5 (l + r): positions 0, 0.5, 1, 1.5, 2, 2.5, then frame 3 is the last.
    const float mono[] = { 0.0f, 0.25f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 0.0f };
    // Sample gain 0.5, velocity 0.5^1.3, and the left pan gain √2 at pan −1. Decay 0.9 is at least
    // 0.5, so there is no fade.
    const float gain = 0.5f * std::pow (0.5f, 1.3f) * std::sqrt (2.0f);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR (out.left[i], mono[i] * gain, 1e-6f) << i;
        EXPECT_NEAR (out.right[i], 0.0f, 1e-6f) << i;
    }
    EXPECT_FALSE (v.active);
}

TEST (VoiceSample, FadesOutAndEndsBelowMinus80dB)
{
    const float fs = 48000.0f;
    rk::SampleData d;
    d.sampleRate = fs;
    d.left.assign (48000, 1.0f);
    d.right.assign (48000, 1.0f);
    rk::Voice v = makeVoice (fs);
    auto p = makeParams();
    p.synthGain = 0.0f;
    p.sampleGain = 1.0f;
    p.decay = 0.0f; // T60 = 0.04 s: −80 dB after 0.0533 s = 2560 samples
    v.trigger (p, &d);
    Stereo out (48000);
    v.render (out.left.data(), out.right.data(), 48000);
    EXPECT_FALSE (v.active);
    size_t lastNonZero = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
        if (out.left[i] != 0.0f)
            lastNonZero = i;
    // The sample stays at 1, so the output is simply the fade, which ends near the predicted 2560
    // samples.
    EXPECT_NEAR (static_cast<double> (lastNonZero), 2560.0, 2.0);
    // The sample that crosses the threshold still sounds: it carries the level before the crossing.
    EXPECT_GE (out.left[lastNonZero], 0.0001f * v.panLeft * 0.999f);
    // With every frame at 1 and velocity 1, sample 1200 carries only the fade level coef^1200 ×
    // panLeft.
    EXPECT_NEAR (out.left[1200], v.panLeft * std::pow (v.sampleEnvCoef, 1200.0f), 1e-5f);
}

TEST (VoiceSample, SampleKeepsTheVoiceAliveAfterTheSynthEnds)
{
    const float fs = 48000.0f;
    rk::SampleData d;
    d.sampleRate = fs;
    d.left.assign (24000, 0.5f);
    d.right.assign (24000, 0.5f);
    rk::Voice v = makeVoice (fs);
    auto p = makeParams (1);
    p.sampleGain = 1.0f;
    p.decay = 0.7f; // sample plays to its end unfaded; TIGHT's envelopes end long before
    v.trigger (p, &d);
    Stereo out (512);
    int rendered = 0;
    while (v.active && rendered < 48000)
    {
        v.render (out.left.data(), out.right.data(), 512);
        rendered += 512;
    }
    EXPECT_FALSE (v.active);
    EXPECT_GE (rendered, 23999);
    EXPECT_LE (rendered, 23999 + 512);

    // synthGain 0 with a sample: lasts until the sample ends.
    p.synthGain = 0.0f;
    v.trigger (p, &d);
    rendered = 0;
    while (v.active && rendered < 48000)
    {
        v.render (out.left.data(), out.right.data(), 512);
        rendered += 512;
    }
    EXPECT_GE (rendered, 23999);
    EXPECT_LE (rendered, 23999 + 512);
}

TEST (VoiceSample, SampleAndSynthMatchTheTranscription)
{
    rk::SampleData d;
    d.sampleRate = 44100.0;
    for (int i = 0; i < 20000; ++i)
    {
        d.left.push_back (0.6f * static_cast<float> (std::sin (i * 0.05)));
        d.right.push_back (0.4f * static_cast<float> (std::cos (i * 0.031)));
    }
    for (int m = 0; m < 6; ++m)
    {
        auto p = makeParams (m);
        p.sampleGain = 0.7f;
        p.decay = 0.35f;
        p.pitch = 3.0f;
        rk::Voice v = makeVoice (48000.0f, 9);
        RefVoice r;
        r.fs = 48000.0f;
        r.ns = rk::voiceNoiseSeed (9);
        v.trigger (p, &d);
        r.trigger (p, &d);
        const Stereo out = renderChunked (v, 12000, { 64 });
        Stereo ref (12000);
        r.render (ref.left.data(), ref.right.data(), 12000);
        const float peak = peakOf (ref);
        for (size_t i = 0; i < ref.left.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], ref.left[i], 2e-5f * peak) << m << " " << i;
            ASSERT_NEAR (out.right[i], ref.right[i], 2e-5f * peak) << m << " " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST (VoiceRobustness, EveryModelGivesFiniteBoundedOutputAtExtremes)
{
    // An 8 kHz sample with a full-scale jump in the left channel near the start. It is played
    // against every rate, model, pitch, decay and colour, including values outside their ranges.
    rk::SampleData d;
    d.sampleRate = 8000.0;
    d.left.assign (4000, 1.0f);
    d.right.assign (4000, -1.0f);
    d.left[1] = -1.0f;

    for (float fs : { 8000.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f })
        for (int model : { -3, 0, 1, 2, 3, 4, 5, 42 })
            for (float pitch : { -100.0f, -48.0f, 0.0f, 48.0f, 100.0f })
                for (float level : { 0.0f, 1.0f })
                    for (float D : { -1.0f, 0.0f, 1.0f, 2.0f })
                        for (float C : { -1.0f, 0.0f, 1.0f, 2.0f })
                        {
                            auto p = makeParams (model);
                            p.pitch = pitch;
                            p.body = level;
                            p.snap = level;
                            p.decay = D;
                            p.color = C;
                            p.velocity = 1.0f;
                            p.pan = level > 0 ? 1.0f : -1.0f;
                            p.sampleGain = level;
                            // model & 31 keeps the seed index non-negative; for example, −3 gives
                            // 29 and 42 gives 10.
                            rk::Voice v = makeVoice (fs, model & 31);
                            v.trigger (p, &d);
                            const int n = static_cast<int> (fs * 0.1f);
                            const Stereo out = renderChunked (v, n, { 32 });
                            for (size_t i = 0; i < out.left.size(); ++i)
                            {
                                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i]))
                                    << fs << " " << model << " " << pitch << " " << D << " " << C;
                                // Output over 0.1 s in 32-sample chunks must be finite and below
                                // 16 in magnitude.
                                ASSERT_LT (std::abs (out.left[i]), 16.0f);
                                ASSERT_LT (std::abs (out.right[i]), 16.0f);
                            }
                        }
}

TEST (VoiceRobustness, SilentParametersGiveSilence)
{
    for (int model = 0; model < 6; ++model)
    {
        auto p = makeParams (model);
        p.velocity = 0.0f;
        rk::Voice v = makeVoice();
        v.trigger (p, nullptr);
        const Stereo out = renderAll (v, 4800);
        // Velocity 0 must give exact zeros, not just small values.
        EXPECT_EQ (peakOf (out), 0.0f);

        // Body and snap 0 leave only the click (RIM and CLAP have none), which fades fast.
        p = makeParams (model);
        p.body = 0.0f;
        p.snap = 0.0f;
        v.trigger (p, nullptr);
        const Stereo quiet = renderAll (v, 4800);
        // The longest click τ is 3 ms, so after 2400 samples (50 ms) it has fallen by about
        // e^−16.7.
        for (size_t i = 2400; i < 4800; ++i)
            ASSERT_LT (std::abs (quiet.left[i]), 1e-6f) << model;
        if (model == 2 || model == 3)
        {
            EXPECT_EQ (peakOf (quiet), 0.0f);
        }
    }
}

TEST (VoiceRobustness, NaNParametersDoNotPoisonTheOutput)
{
    const float nan = std::nanf ("");
    auto p = makeParams (0);
    p.pitch = nan;
    p.decay = nan;
    p.color = nan;
    p.velocity = nan;
    p.pan = nan;
    rk::Voice v = makeVoice();
    // NaN pitch, decay, colour, velocity and pan must not reach the output as NaN or infinity.
    v.trigger (p, nullptr);
    const Stereo out = renderAll (v, 4800);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i]));

    p = makeParams (0);
    p.synthGain = nan;
    v.trigger (p, nullptr);
    Stereo one (1);
    v.render (one.left.data(), one.right.data(), 1);
    // A NaN synthGain must still let the voice end after one sample.
    EXPECT_FALSE (v.active);
}

TEST (VoiceRobustness, TwoVoicesWithIdenticalRecordsSoundDifferent)
{
    // Seeds 0 and 1 give different noise, so otherwise identical voices differ.
    rk::Voice a = makeVoice (48000.0f, 0), b = makeVoice (48000.0f, 1);
    a.trigger (makeParams (0), nullptr);
    b.trigger (makeParams (0), nullptr);
    const Stereo oa = renderAll (a, 1000), ob = renderAll (b, 1000);
    EXPECT_NE (oa.left, ob.left);
}

TEST (VoiceRobustness, RetriggerRestartsAVoiceWhateverItWasDoing)
{
    // RIM plays for 777 samples and is then retriggered as model 0. It must match a fresh voice
    // that starts from the same noise state, so nothing left over from before the trigger may
    // affect the output.
    rk::Voice a = makeVoice (48000.0f, 0);
    a.trigger (makeParams (3), nullptr);
    renderAll (a, 777);
    const uint32_t state = a.noiseState;
    a.trigger (makeParams (0), nullptr);

    rk::Voice b = makeVoice (48000.0f, 0);
    b.noiseState = state;
    b.trigger (makeParams (0), nullptr);
    const Stereo oa = renderAll (a, 2000), ob = renderAll (b, 2000);
    EXPECT_EQ (oa.left, ob.left);
    EXPECT_EQ (oa.right, ob.right);
}
