#include "Voice.h"

#include "FastSine.h"

#include <cmath>
#include <cstddef>

namespace rk
{

namespace
{

    constexpr float pi = 3.14159265358979323846f;
    constexpr float sqrt2 = 1.41421356237309505f;
    constexpr float ln1000 = 6.9077554f;        // ln 1000: a T60 is a fall by 60 dB
    constexpr float endLevel = 0.0001f;         // -80 dB
    constexpr float noiseScale = 4.656613e-10f; // 2^-31

    enum Model : int32_t
    {
        house = 0,
        tight = 1,
        clap = 2,
        rim = 3,
        noise = 4,
        deep = 5
    };

    // The k = 1 / Q values as single-precision constants.
    constexpr float kQ07 = 1.4285714f; // 1 / 0.7
    constexpr float kQ09 = 1.1111112f; // 1 / 0.9
    constexpr float kQ17 = 0.5882353f; // 1 / 1.7
    constexpr float kQ12 = 0.8333333f; // 1 / 1.2
    constexpr float kQ10 = 1.0f;
    constexpr float kQ06 = 1.6666666f; // 1 / 0.6

    // Limits v to lo..hi; a NaN becomes lo, so no NaN reaches the per-sample loop through a clamp.
    inline float clampOrLow (float v, float lo, float hi) noexcept
    {
        return v > lo ? (v < hi ? v : hi) : lo;
    }

    inline float timeConstantMultiplier (float tauSeconds, float fs) noexcept
    {
        return std::exp (-1.0f / (tauSeconds * fs));
    }

    inline float t60Multiplier (float seconds, float fs) noexcept
    {
        return std::exp (-ln1000 / (seconds * fs));
    }

    // A T60 that depends on D is first raised to at least 1 ms.
    inline float t60MultiplierD (float seconds, float fs) noexcept
    {
        return t60Multiplier (seconds > 0.001f ? seconds : 0.001f, fs);
    }

    inline void setFilter (VoiceFilter& f, float fcPrime, float k, float fs) noexcept
    {
        const float g = std::tan (pi * fcPrime / fs);
        f.k = k;
        f.a1 = 1.0f / (1.0f + g * (g + k));
        f.a2 = g * f.a1;
        f.a3 = g * f.a2;
    }

    // A fixed cutoff: fc' = min(fc, 0.45 fs).
    inline void setFilterFixed (VoiceFilter& f, float fc, float k, float fs) noexcept
    {
        const float limit = 0.45f * fs;
        setFilter (f, fc < limit ? fc : limit, k, fs);
    }

    // A cutoff that depends on R or C: fc' = 10 below 10 Hz, else min(fc, 0.45 fs).
    inline void setFilterVar (VoiceFilter& f, float fc, float k, float fs) noexcept
    {
        const float limit = 0.45f * fs;
        setFilter (f, !(fc >= 10.0f) ? 10.0f : (fc < limit ? fc : limit), k, fs);
    }

    // sin(2π p). The polynomial form is closer to the exact value than sinf (2π p), whose argument
    // is already rounded, and it runs four samples at a time.
    inline float sinTwoPi (float p) noexcept
    {
        return fastSinTwoPi (p);
    }

    // Envelope levels fall below the normal float range on long voices (the click and pitch
    // envelopes within a fraction of a second); denormal arithmetic is very slow on x86, so levels
    // below 1e-30 become 0. That changes no output beyond float rounding.
    inline float flushTiny (float level) noexcept
    {
        return level < 1.0e-30f ? 0.0f : level;
    }

    // tanh for the DEEP model's argument, whose magnitude is at most 1.6: (e^2x − 1) / (e^2x + 1) is
    // within 1e-7 of tanh there and about three times faster than tanhf.
    inline float tanhBounded (float x) noexcept
    {
        const float e = std::exp (2.0f * x);
        return (e - 1.0f) / (e + 1.0f);
    }

    // The first sample index n whose time n × 1000 / fs in ms reaches `ms`, decided exactly.
    inline int64_t firstSampleAtMs (double ms, double fs) noexcept
    {
        const double limit = ms * fs; // n reaches the time when n × 1000 >= ms × fs (both exact here)
        auto n = static_cast<int64_t> (std::ceil (limit / 1000.0));
        while (n > 0 && static_cast<double> (n - 1) * 1000.0 >= limit)
            --n;
        while (static_cast<double> (n) * 1000.0 < limit)
            ++n;
        return n;
    }

    struct Svf
    {
        float s1, s2, a1, a2, a3, k;
        float band, low;

        explicit Svf (const VoiceFilter& f) noexcept
            :
            s1 (f.s1), s2 (f.s2), a1 (f.a1), a2 (f.a2), a3 (f.a3), k (f.k), band (0.0f), low (0.0f)
        {
        }

        void storeInto (VoiceFilter& f) const noexcept
        {
            f.s1 = s1;
            f.s2 = s2;
        }

        void step (float x) noexcept
        {
            const float u = x - s2;
            band = a1 * s1 + a2 * u;
            low = s2 + a2 * s1 + a3 * u;
            s1 = 2.0f * band - s1;
            s2 = 2.0f * low - s2;
        }

        float bp (float x) noexcept
        {
            step (x);
            return band;
        }

        float lp (float x) noexcept
        {
            step (x);
            return low;
        }

        float hp (float x) noexcept
        {
            step (x);
            return x - k * band - low;
        }
    };

} // namespace

void Voice::trigger (const VoiceParams& params, const SampleData* sampleData) noexcept
{
    const float fs = sampleRate;

    // 1. Model.
    model = params.model < 0 ? 0 : (params.model > 5 ? 5 : params.model);

    // 2.-4. Pitch ratio, decay and colour, velocity curve.
    const float p = clampOrLow (params.pitch, -48.0f, 48.0f);
    const float R = std::pow (2.0f, p / 12.0f);
    const float D = clampOrLow (params.decay, 0.0f, 1.0f);
    const float C = clampOrLow (params.color, 0.0f, 1.0f);
    velocityGain = std::pow (clampOrLow (params.velocity, 0.0f, 1.0f), 1.3f);

    // 5. Constant-power pan.
    const float theta = params.pan >= -1.0f ? ((params.pan < 1.0f ? params.pan : 1.0f) + 1.0f) * (pi / 4.0f) : 0.0f;
    panLeft = sqrt2 * std::cos (theta);
    panRight = sqrt2 * std::sin (theta);

    // 6. Copied unclamped.
    body = params.body;
    snap = params.snap;
    synthGain = params.synthGain;
    sampleGain = params.sampleGain;

    // 7. Fresh state.
    samplesSinceTrigger = 0;
    phase = { 0.0f, 0.0f };
    pitchEnv.level = toneEnv.level = noiseEnv.level = clickEnv.level = 1.0f;
    filter1.s1 = filter1.s2 = filter2.s1 = filter2.s2 = 0.0f;

    // 8. The model's frequencies, envelopes and filters.
    switch (model)
    {
        case house:
            toneFreq = { 185.0f * R, 330.0f * R };
            sweepDepth = 0.6f;
            pitchEnv.multiplier = timeConstantMultiplier (0.008f, fs);
            toneEnv.multiplier = t60MultiplierD (0.05f + 0.22f * D, fs);
            noiseEnv.multiplier = t60MultiplierD (0.07f + 0.42f * D, fs);
            clickEnv.multiplier = timeConstantMultiplier (0.002f, fs);
            setFilterFixed (filter1, 1500.0f, kQ07, fs);
            setFilterVar (filter2, 3500.0f + 10500.0f * C, kQ07, fs);
            break;

        case tight:
            toneFreq = { 240.0f * R, 420.0f * R };
            sweepDepth = 1.0f;
            pitchEnv.multiplier = timeConstantMultiplier (0.005f, fs);
            toneEnv.multiplier = t60MultiplierD (0.025f + 0.1f * D, fs);
            noiseEnv.multiplier = t60MultiplierD (0.04f + 0.22f * D, fs);
            clickEnv.multiplier = timeConstantMultiplier (0.0015f, fs);
            setFilterVar (filter1, std::sqrt (R) * (4000.0f + 5000.0f * C), kQ09, fs);
            break; // filter2 not set

        case clap:
            toneFreq = { 210.0f * R, 0.0f };
            sweepDepth = 0.3f;
            pitchEnv.multiplier = timeConstantMultiplier (0.010f, fs);
            toneEnv.multiplier = t60Multiplier (0.04f, fs);
            noiseEnv.multiplier = t60MultiplierD (0.1f + 0.45f * D, fs);
            clickEnv.multiplier = timeConstantMultiplier (0.0032f, fs);
            setFilterVar (filter1, (900.0f + 900.0f * C) * R, kQ17, fs);
            setFilterFixed (filter2, 400.0f, kQ07, fs);
            break;

        case rim:
            toneFreq = { 1700.0f * R, 480.0f * R };
            sweepDepth = 0.15f;
            pitchEnv.multiplier = timeConstantMultiplier (0.003f, fs);
            toneEnv.multiplier = t60MultiplierD (0.02f + 0.05f * D, fs);
            noiseEnv.multiplier = t60MultiplierD (0.03f + 0.14f * D, fs);
            clickEnv.multiplier = timeConstantMultiplier (0.0012f, fs);
            setFilterVar (filter1, 2600.0f * R, kQ12, fs);
            setFilterVar (filter2, 2500.0f + 4000.0f * C, kQ10, fs);
            break;

        case noise:
            toneFreq = { 160.0f * R, 0.0f };
            sweepDepth = 0.8f;
            pitchEnv.multiplier = timeConstantMultiplier (0.006f, fs);
            toneEnv.multiplier = t60MultiplierD (0.03f + 0.08f * D, fs);
            noiseEnv.multiplier = t60MultiplierD (0.05f + 0.6f * D, fs);
            clickEnv.multiplier = timeConstantMultiplier (0.001f, fs);
            setFilterVar (filter1, 300.0f + 3500.0f * C, kQ06, fs);
            setFilterFixed (filter2, 15000.0f, kQ06, fs);
            break;

        case deep:
        default:
            toneFreq = { 160.0f * R, 255.0f * R };
            sweepDepth = 0.35f;
            pitchEnv.multiplier = timeConstantMultiplier (0.020f, fs);
            toneEnv.multiplier = t60MultiplierD (0.1f + 0.3f * D, fs);
            noiseEnv.multiplier = t60MultiplierD (0.08f + 0.4f * D, fs);
            clickEnv.multiplier = timeConstantMultiplier (0.003f, fs);
            setFilterFixed (filter1, 600.0f, kQ07, fs);
            setFilterVar (filter2, 2500.0f + 4500.0f * C, kQ07, fs);
            break;
    }

    // 9. The sample layer.
    if (sampleData != nullptr && sampleData->left.size() >= 2 && sampleData->right.size() >= 2 && sampleGain > 0.0f)
    {
        sample = sampleData;
        samplePos = 0.0;
        const double ratio = std::pow (2.0, static_cast<double> (p) / 12.0); // R in double precision
        sampleStep = ratio * (sampleData->sampleRate / static_cast<double> (fs));
        sampleEnv = 1.0f;
        if (D >= 0.5f)
            sampleEnvCoef = 1.0f;
        else
        {
            const float T = 0.04f * std::pow (60.0f, 2.0f * D);
            sampleEnvCoef = t60Multiplier (T > 0.001f ? T : 0.001f, fs);
        }
    }
    else
    {
        sample = nullptr;
    }

    // 10.
    active = true;
}

namespace
{

    // The per-sample loop. State lives in locals (the output buffers could alias the members
    // otherwise) and is written back at the end; the model is a template argument so that each
    // model gets its own tight loop. Model < 0 renders the sample layer alone (synthesised layer off).
    template <int M>
    struct VoiceLoop
    {
        static void run (Voice& v, float* outL, float* outR, int count) noexcept
        {
            constexpr bool synth = M >= 0;

            const float fs = v.sampleRate;
            const float inc0 = v.toneFreq[0] / fs;
            const float inc1 = v.toneFreq[1] / fs;
            const float sweep = v.sweepDepth;
            const float bodyLevel = v.body;
            const float snapLevel = v.snap;
            const float synthGain = v.synthGain;
            const float sampleGain = v.sampleGain;
            const float velocityGain = v.velocityGain;
            const float panL = v.panLeft;
            const float panR = v.panRight;

            float ph0 = v.phase[0], ph1 = v.phase[1];
            float pitchL = v.pitchEnv.level, toneL = v.toneEnv.level, noiseL = v.noiseEnv.level, clickL = v.clickEnv.level;
            const float pitchM = v.pitchEnv.multiplier, toneM = v.toneEnv.multiplier,
                        noiseM = v.noiseEnv.multiplier, clickM = v.clickEnv.multiplier;
            Svf f1 (v.filter1), f2 (v.filter2);
            uint32_t x = v.noiseState;

            const SampleData* smp = v.sample;
            const float* sL = nullptr;
            const float* sR = nullptr;
            int64_t frames = 0;
            if (smp != nullptr)
            {
                sL = smp->left.data();
                sR = smp->right.data();
                frames = static_cast<int64_t> (smp->left.size() < smp->right.size() ? smp->left.size() : smp->right.size());
            }
            double pos = v.samplePos;
            const double step = v.sampleStep;
            float env = v.sampleEnv;
            const float envCoef = v.sampleEnvCoef;

            // CLAP: the time since the trigger in ms is t = n × 1000 / fs for sample n; a burst starts
            // exactly at the first sample where t reaches 9 or 19 ms (decided in exact arithmetic).
            const int64_t n0 = v.samplesSinceTrigger;
            int64_t n9 = 0, n19 = 0, nLate = 0;
            double msPerSample = 0.0;
            if constexpr (M == clap)
            {
                n9 = firstSampleAtMs (9.0, static_cast<double> (fs));
                n19 = firstSampleAtMs (19.0, static_cast<double> (fs));
                nLate = firstSampleAtMs (19.0 + 3.2 * 40.0, static_cast<double> (fs));
                msPerSample = 1000.0 / static_cast<double> (fs);
            }

            // The sines are taken for a stretch of samples first: a library call inside the main loop
            // forces every value held in a register out to memory and back on each sample.
            constexpr int stretch = 32;
            constexpr bool secondSine = M == house || M == tight || M == deep;
            float phases0[stretch], phases1[stretch], sines0[stretch], sines1[stretch];

            for (int from = 0; from < count; from += stretch)
            {
                const int length = count - from < stretch ? count - from : stretch;

                if constexpr (synth)
                {
                    for (int i = 0; i < length; ++i)
                    {
                        const float m = 1.0f + sweep * pitchL;
                        ph0 += inc0 * m;
                        if (ph0 >= 1.0f)
                            ph0 -= 1.0f;
                        if constexpr (M != clap && M != noise)
                        {
                            ph1 += inc1 * m;
                            if (ph1 >= 1.0f)
                                ph1 -= 1.0f;
                        }
                        else
                        {
                            (void) inc1; // the second frequency is 0 for CLAP and NOISE: phase 2 stays put
                        }

                        pitchL = flushTiny (pitchL * pitchM);
                        phases0[i] = ph0;
                        phases1[i] = ph1;
                    }

                    for (int i = 0; i < length; ++i)
                        sines0[i] = sinTwoPi (phases0[i]);

                    if constexpr (secondSine)
                        for (int i = 0; i < length; ++i)
                            sines1[i] = sinTwoPi (phases1[i]);
                }

                for (int i = 0; i < length; ++i)
                {
                    float s = 0.0f;

                    if constexpr (synth)
                    {
                        toneL = flushTiny (toneL * toneM);
                        noiseL = flushTiny (noiseL * noiseM);
                        clickL = flushTiny (clickL * clickM);

                        x ^= x << 13;
                        x ^= x >> 17;
                        x ^= x << 5;
                        const float n = static_cast<float> (static_cast<int32_t> (x)) * noiseScale;

                        const float s1 = sines0[i];
                        float o;

                        if constexpr (M == house)
                        {
                            const float s2 = sines1[i];
                            o = 1.1f * bodyLevel * (0.62f * s1 + 0.38f * s2) * toneL
                                + 0.9f * snapLevel * f2.lp (f1.hp (n)) * noiseL
                                + 0.5f * n * clickL;
                        }
                        else if constexpr (M == tight)
                        {
                            const float s2 = sines1[i];
                            o = bodyLevel * (0.55f * s1 + 0.45f * s2) * toneL
                                + 1.6f * snapLevel * f1.bp (n) * noiseL
                                + 0.6f * n * clickL;
                        }
                        else if constexpr (M == clap)
                        {
                            // burst = max(tail, min(1, clickEnv + p9 + p19)). From 19 ms on, p9 = p19 × e^(−10/3.2),
                            // one expf for both. From 147 ms on, p19 < e^−40 and p9 is smaller still: whenever
                            // the tail exceeds clickEnv + 1e-17 it wins the max, so the exponentials are skipped.
                            const int64_t idx = n0 + from + i;
                            float burst = clickL;
                            if (idx >= n19)
                            {
                                const float tail = 0.8f * noiseL;
                                if (idx < nLate || !(tail > clickL + 1.0e-17f))
                                {
                                    const double t = static_cast<double> (idx) * msPerSample;
                                    const float p19 = std::exp (-static_cast<float> (t - 19.0) / 3.2f);
                                    burst += p19 * 0.04393693f + p19; // p9 + p19
                                    burst = burst < 1.0f ? burst : 1.0f;
                                    burst = tail > burst ? tail : burst;
                                }
                                else
                                {
                                    burst = tail;
                                }
                            }
                            else
                            {
                                if (idx >= n9)
                                {
                                    const double t = static_cast<double> (idx) * msPerSample;
                                    burst += std::exp (-static_cast<float> (t - 9.0) / 3.2f);
                                }
                                burst = burst < 1.0f ? burst : 1.0f;
                            }
                            o = 0.6f * bodyLevel * s1 * toneL
                                + 2.6f * snapLevel * f2.hp (f1.bp (n)) * burst;
                        }
                        else if constexpr (M == rim)
                        {
                            const float q = phases1[i] < 0.5f ? 0.4f : -0.4f;
                            o = 2.4f * bodyLevel * f1.bp (0.6f * s1 + q) * toneL
                                + 0.9f * snapLevel * f2.bp (n) * noiseL;
                        }
                        else if constexpr (M == noise)
                        {
                            o = 0.8f * bodyLevel * s1 * toneL
                                + 1.15f * snapLevel * f2.lp (f1.hp (n)) * noiseL
                                + 0.4f * n * clickL;
                        }
                        else // deep
                        {
                            const float s2 = sines1[i];
                            o = bodyLevel * tanhBounded (1.6f * (0.6f * s1 + 0.4f * s2)) * toneL
                                + 0.75f * snapLevel * f2.lp (f1.hp (n)) * noiseL
                                + 0.3f * n * clickL;
                        }

                        s = o * synthGain;
                    }

                    if (smp != nullptr)
                    {
                        const int64_t j = static_cast<int64_t> (pos);
                        if (j + 1 >= frames)
                        {
                            smp = nullptr;
                        }
                        else
                        {
                            const float f = static_cast<float> (pos - static_cast<double> (j));
                            const float l = sL[j] + f * (sL[j + 1] - sL[j]);
                            const float r = sR[j] + f * (sR[j + 1] - sR[j]);
                            pos += step;
                            const float value = 0.5f * (l + r) * env;
                            env *= envCoef;
                            if (env < endLevel)
                                smp = nullptr; // this sample still sounds
                            s += value * sampleGain;
                        }
                    }

                    s *= velocityGain;
                    outL[from + i] += panL * s;
                    outR[from + i] += panR * s;
                }
            }

            if constexpr (synth)
            {
                v.phase = { ph0, ph1 };
                v.pitchEnv.level = pitchL;
                v.toneEnv.level = toneL;
                v.noiseEnv.level = noiseL;
                v.clickEnv.level = clickL;
                f1.storeInto (v.filter1);
                f2.storeInto (v.filter2);
                v.noiseState = x;
            }
            else
            {
                (void) synthGain;
            }
            v.sample = smp;
            v.samplePos = pos;
            v.sampleEnv = env;
        }
    };

} // namespace

void Voice::render (float* left, float* right, int count) noexcept
{
    if (!active)
        return;

    if (count > 0)
    {
        if (synthGain > 0.0f)
        {
            switch (model)
            {
                case house:
                    VoiceLoop<house>::run (*this, left, right, count);
                    break;
                case tight:
                    VoiceLoop<tight>::run (*this, left, right, count);
                    break;
                case clap:
                    VoiceLoop<clap>::run (*this, left, right, count);
                    break;
                case rim:
                    VoiceLoop<rim>::run (*this, left, right, count);
                    break;
                case noise:
                    VoiceLoop<noise>::run (*this, left, right, count);
                    break;
                default:
                    VoiceLoop<deep>::run (*this, left, right, count);
                    break;
            }
        }
        else if (sample != nullptr)
        {
            VoiceLoop<-1>::run (*this, left, right, count);
        }
        // else: the synthesised layer is off and there is no sample layer: the loop would add zeros.

        samplesSinceTrigger += count;
    }

    // The end test, also for count <= 0.
    if (sample == nullptr && (!(synthGain > 0.0f) || (toneEnv.level < endLevel && noiseEnv.level < endLevel)))
        active = false;
}

} // namespace rk
