/*
 * Runs a stereo reverb in chunks of at most 64 samples: the input is summed to mono and scaled,
 * fed through per-channel parallel combs and then series all-passes, and mixed back with the dry
 * signal through ramped gains. Parameter changes only set ramp targets; processChunk draws
 * per-sample ramp values only while a ramp moves. Combs run either as scalar stretches between
 * line wraps or, under SSE2 when every comb is at least a chunk long, four at a time per vector
 * lane. After a full longest-line span of silent input and near-silent state, the lines are
 * cleared and later silent chunks are skipped.
 */
#include "Reverb.h"

#include "Denormals.h"
#include "Silence.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace rk
{

namespace
{
    // Delay lengths in samples at 44.1 kHz, scaled to the real rate in setSampleRate.
    constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44.1 kHz
    constexpr short allPassTunings[] = { 556, 441, 341, 225 };
    // Extra samples added to every right-channel line so the two channels decorrelate.
    constexpr int stereoSpread = 23;
} // namespace

// The same arithmetic as juce::SmoothedValue<float> with linear steps.
void Reverb::Ramp::reset (double sampleRate, double seconds) noexcept
{
    // Example: 10 ms at 44.1 kHz gives 441 steps; a rate below 100 Hz gives 0 steps and targets
    // are taken at once.
    steps = (int) std::floor (seconds * sampleRate);
    current = target;
    countdown = 0;
}

void Reverb::Ramp::setTarget (float value) noexcept
{
    // An unchanged target leaves a running ramp alone instead of restarting it.
    if (value == target)
        return;

    if (steps <= 0)
    {
        current = target = value;
        countdown = 0;
        return;
    }

    target = value;
    countdown = steps;
    step = (target - current) / (float) countdown;
}

float Reverb::Ramp::next() noexcept
{
    if (countdown <= 0)
        return target;

    // The final step lands exactly on target, so accumulated rounding in step never leaves a
    // residue.
    if (--countdown > 0)
        current += step;
    else
        current = target;

    return current;
}

void Reverb::Line::setSize (int newSize)
{
    // JUCE would divide by zero on an empty line; one sample keeps absurd rates harmless.
    newSize = std::max (newSize, 1);

    // The buffer is reallocated only on a size change and is zeroed in either case.
    if (newSize != length)
        buffer.assign ((size_t) (newSize + mirrorLength), 0.0f);

    length = newSize;
    index = 0;
    last = 0.0f;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

Reverb::Reverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void Reverb::setSampleRate (double sampleRate)
{
    const int rate = (int) sampleRate;
    longestLine = 0;

    for (int c = 0; c < 2; ++c)
    {
        const int spread = c == 0 ? 0 : stereoSpread;

        for (int i = 0; i < numCombs; ++i)
            comb[c][i].setSize ((rate * (combTunings[i] + spread)) / 44100);

        for (int i = 0; i < numAllPasses; ++i)
            allPass[c][i].setSize ((rate * (allPassTunings[i] + spread)) / 44100);

        for (const auto& line : comb[c])
            longestLine = std::max (longestLine, line.size());
        for (const auto& line : allPass[c])
            longestLine = std::max (longestLine, line.size());
    }

    int shortestComb = comb[0][0].size();

    for (const auto& channel : comb)
        for (const auto& line : channel)
            shortestComb = std::min (shortestComb, line.size());

#if defined(__SSE2__)
    // With every comb at least one chunk long, a chunk's writes wrap past the end at most once and
    // fit in the mirror.
    vectorCombs = shortestComb >= maxChunk;
#else
    vectorCombs = false;
#endif

    for (auto* ramp : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        ramp->reset (sampleRate, 0.01);

    // The lines were reallocated or resized, so indices and contents start from zero.
    reset();
}

void Reverb::setParameters (const Parameters& p) noexcept
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTarget (p.dryLevel * 2.0f);
    // Width 1 sends all wet to the own channel (wet1 = wet, wet2 = 0); width 0 splits it equally
    // between both.
    wetGain1.setTarget (0.5f * wet * (1.0f + p.width));
    wetGain2.setTarget (0.5f * wet * (1.0f - p.width));

    const bool frozen = p.freezeMode >= 0.5f;
    // Frozen: no new input and feedback 1 with no damping, so the lines recirculate what they
    // hold.
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;

    if (frozen)
    {
        damping.setTarget (0.0f);
        feedback.setTarget (1.0f);
    }
    else
    {
        damping.setTarget (p.damping * 0.4f);
        // Feedback spans 0.7 to 0.98 over roomSize 0 to 1, damping 0 to 0.4.
        feedback.setTarget (p.roomSize * 0.28f + 0.7f);
    }
}

void Reverb::reset() noexcept
{
    for (auto& channel : comb)
        for (auto& line : channel)
        {
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
            line.last = 0.0f;
        }

    for (auto& channel : allPass)
        for (auto& line : channel)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);

    // A cleared state with silent input stays exactly silent.
    quietSamples = longestLine;
    idle = true;
}

void Reverb::processStereo (float* left, float* right, int n) noexcept
{
    // Work buffers hold maxChunk samples, so longer blocks are split.
    for (int pos = 0; pos < n; pos += maxChunk)
        processChunk (left + pos, right + pos, std::min (maxChunk, n - pos));
}

void Reverb::processChunk (float* left, float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (left[i] + right[i]) * gain;

    const bool silentInput = isSilent (input.data(), n);

    // Idle with silent input: the combs would output exact zeros, so only ramps and dry gain
    // advance.
    if (idle && silentInput)
    {
        skip (left, right, n);
        return;
    }

    idle = false;

    // Per-sample values are needed only while a ramp moves; otherwise the combs read the fixed
    // targets.
    const bool ramped = damping.moving() || feedback.moving();

    if (ramped)
    {
        for (int i = 0; i < n; ++i)
        {
            dampValues[(size_t) i] = damping.next();
            feedbackValues[(size_t) i] = feedback.next();
        }
    }

#if defined(__SSE2__)
    if (vectorCombs)
    {
        if (ramped)
            runCombsVector<true> (n);
        else
            runCombsVector<false> (n);
    }
    else
#endif
        if (ramped)
    {
        runCombs<true> (comb[0], input.data(), outLeft.data(), n);
        runCombs<true> (comb[1], input.data(), outRight.data(), n);
    }
    else
    {
        runCombs<false> (comb[0], input.data(), outLeft.data(), n);
        runCombs<false> (comb[1], input.data(), outRight.data(), n);
    }

    for (int j = 0; j < numAllPasses; ++j)
    {
        runAllPass (allPass[0][j], outLeft.data(), n);
        runAllPass (allPass[1][j], outRight.data(), n);
    }

    const float* outL = outLeft.data();
    const float* outR = outRight.data();

    if (dryGain.moving() || wetGain1.moving() || wetGain2.moving())
    {
        for (int i = 0; i < n; ++i)
        {
            const float dry = dryGain.next();
            const float wet1 = wetGain1.next();
            const float wet2 = wetGain2.next();
            // Each side gets its own wet signal through wet1 and the opposite side's through wet2.
            left[i] = outL[i] * wet1 + outR[i] * wet2 + left[i] * dry;
            right[i] = outR[i] * wet1 + outL[i] * wet2 + right[i] * dry;
        }
    }
    else
    {
        const float dry = dryGain.target, wet1 = wetGain1.target, wet2 = wetGain2.target;

        for (int i = 0; i < n; ++i)
        {
            left[i] = outL[i] * wet1 + outR[i] * wet2 + left[i] * dry;
            right[i] = outR[i] * wet1 + outL[i] * wet2 + right[i] * dry;
        }
    }

    // Silence in the state is only looked for while the input is silent and so is the output.
    if (!silentInput || !isSilent (left, n) || !isSilent (right, n) || storedPeak (n) >= quietLevel)
    {
        quietSamples = 0;
        return;
    }

    // Capped at longestLine so the count cannot overflow over long silence.
    quietSamples = std::min (quietSamples + n, longestLine);

    // Every value in every line was written in the quiet stretch: what is left is far below hearing
    // and would only decay, so clear it and skip from here.
    if (quietSamples >= longestLine)
        reset();
}

template <bool Ramped>
void Reverb::runCombs (Line* combs, const float* in, float* out, int n) noexcept
{
    const float dampFixed = damping.target, feedbackFixed = feedback.target;
    float last[numCombs];
    float* write[numCombs];

    for (int j = 0; j < numCombs; ++j)
        last[j] = combs[j].last;

    for (int i = 0; i < n;)
    {
        // A stretch in which no line wraps.
        int length = n - i;

        for (int j = 0; j < numCombs; ++j)
        {
            length = std::min (length, combs[j].size() - combs[j].index);
            write[j] = combs[j].buffer.data() + combs[j].index;
        }

        for (int k = 0; k < length; ++k)
        {
            const float x = in[i + k];
            const float damp = Ramped ? dampValues[(size_t) (i + k)] : dampFixed;
            const float feedbackLevel = Ramped ? feedbackValues[(size_t) (i + k)] : feedbackFixed;
            const float keep = 1.0f - damp;
            float sum = 0.0f;

#pragma GCC unroll 8
            for (int j = 0; j < numCombs; ++j)
            {
                const float output = write[j][k];
                // Damping low-pass: the new value is output * (1 - damp) + previous * damp.
                last[j] = undenormalise (output * keep + last[j] * damp);
                write[j][k] = undenormalise (x + last[j] * feedbackLevel);
                // The line's output, read before its slot is overwritten, is what the comb
                // contributes.
                sum += output;
            }

            out[i + k] = sum;
        }

        for (int j = 0; j < numCombs; ++j)
        {
            combs[j].index += length;

            // A stretch never passes a line's end, so reaching the size exactly is the only wrap
            // case.
            if (combs[j].index >= combs[j].size())
                combs[j].index = 0;
        }

        i += length;
    }

    for (int j = 0; j < numCombs; ++j)
        combs[j].last = last[j];
}

#if defined(__SSE2__)
// The 16 combs as four groups of four, one per SIMD lane: each comb's damping low-pass is a chain
// of dependent operations, and this runs four of them per instruction. Lane arithmetic is the same
// IEEE single precision as the scalar code, so the results are identical.
template <bool Ramped>
void Reverb::runCombsVector (int n) noexcept
{
    // Lines in group order: index c * 8 + j, so lanes 4g to 4g + 3 belong to group g.
    Line* lines[16];

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < numCombs; ++j)
            lines[c * numCombs + j] = &comb[c][j];

    // Read the chunk's outputs (the mirror keeps them contiguous), sum them per channel in comb
    // order as JUCE does, and turn them time-major: byTime[g][k] holds group g's four combs at time k.
    __m128 byTime[4][maxChunk];
    // Rounds up to a multiple of four, e.g. 61 to 64; the extra reads fall within the mirror and
    // slack.
    const int padded = (n + 3) & ~3;

    for (int k = 0; k < padded; k += 4)
    {
        for (int c = 0; c < 2; ++c)
        {
            __m128 rows[numCombs];
            __m128 sum = _mm_setzero_ps();

            for (int j = 0; j < numCombs; ++j)
            {
                const Line& line = *lines[c * numCombs + j];
                rows[j] = _mm_loadu_ps (line.buffer.data() + line.index + k);
                // Summed from zero in comb order, the same order as the scalar sum, so each lane
                // rounds identically.
                sum = _mm_add_ps (sum, rows[j]);
            }

            _mm_storeu_ps ((c == 0 ? outLeft : outRight).data() + k, sum);
            // After the transposes rows[t] holds combs 0 to 3 at time k + t, rows[4 + t] combs 4
            // to 7.
            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
            _MM_TRANSPOSE4_PS (rows[4], rows[5], rows[6], rows[7]);

            for (int t = 0; t < 4; ++t)
            {
                byTime[2 * c][k + t] = rows[t];
                byTime[2 * c + 1][k + t] = rows[4 + t];
            }
        }
    }

    alignas (16) float lastValues[16];

    for (int m = 0; m < 16; ++m)
        lastValues[m] = lines[m]->last;

    __m128 last[4];

    for (int g = 0; g < 4; ++g)
        last[g] = _mm_load_ps (lastValues + 4 * g);

    // undenormalise as lane operations.
    const __m128 bias = _mm_set1_ps (0.1f);
    const float dampFixed = damping.target, feedbackFixed = feedback.target;

    for (int k = 0; k < n; ++k)
    {
        const float dampScalar = Ramped ? dampValues[(size_t) k] : dampFixed;
        const __m128 damp = _mm_set1_ps (dampScalar);
        const __m128 keep = _mm_set1_ps (1.0f - dampScalar);
        const __m128 feedbackLevel = _mm_set1_ps (Ramped ? feedbackValues[(size_t) k] : feedbackFixed);
        // All lanes share one input sample since the comb input is mono.
        const __m128 x = _mm_set1_ps (input[(size_t) k]);

        for (int g = 0; g < 4; ++g)
        {
            __m128 l = _mm_add_ps (_mm_mul_ps (byTime[g][k], keep), _mm_mul_ps (last[g], damp));
            l = _mm_sub_ps (_mm_add_ps (l, bias), bias);
            last[g] = l;
            __m128 written = _mm_add_ps (x, _mm_mul_ps (l, feedbackLevel));
            // The written value replaces the consumed output in place, ready to be stored back.
            byTime[g][k] = _mm_sub_ps (_mm_add_ps (written, bias), bias);
        }
    }

    for (int g = 0; g < 4; ++g)
        _mm_store_ps (lastValues + 4 * g, last[g]);

    for (int m = 0; m < 16; ++m)
        lines[m]->last = lastValues[m];

    // Back to one row per comb and into the lines.
    for (int k = 0; k < padded; k += 4)
    {
        // Only the n real samples are written back; padded lanes would overwrite values the next
        // chunk still has to read.
        const int valid = std::min (4, n - k);

        for (int g = 0; g < 4; ++g)
        {
            __m128 rows[4] = { byTime[g][k], byTime[g][k + 1], byTime[g][k + 2], byTime[g][k + 3] };
            _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);

            for (int r = 0; r < 4; ++r)
            {
                Line& line = *lines[4 * g + r];
                float* target = line.buffer.data() + line.index + k;

                if (valid == 4)
                {
                    _mm_storeu_ps (target, rows[r]);
                }
                else
                {
                    alignas (16) float values[4];
                    _mm_store_ps (values, rows[r]);
                    std::copy_n (values, valid, target);
                }
            }
        }
    }

    for (Line* line : lines)
    {
        float* data = line->buffer.data();
        const int size = line->size();
        const int index = line->index;

        // What went past the end belongs at the start; what went into the start is mirrored past the end.
        if (index + n > size)
            std::copy (data + size, data + index + n, data);

        // Values written into the first mirrorLength slots are copied past the end so later chunks
        // can read them contiguously.
        if (index < mirrorLength)
            std::copy (data + index, data + std::min (index + n, mirrorLength), data + size + index);

        // Same example: 1200 + 64 - 1214 gives index 50.
        line->index = index + n >= size ? index + n - size : index + n;
    }
}
#endif

// The buffer stores in + stored * 0.5 and the output is stored - in, split into stretches that do
// not wrap, like runCombs.
void Reverb::runAllPass (Line& line, float* io, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        const int length = std::min (n - i, line.size() - line.index);
        float* buffer = line.buffer.data() + line.index;
        float* x = io + i;

        for (int k = 0; k < length; ++k)
        {
            const float in = x[k];
            const float stored = buffer[k];
            buffer[k] = undenormalise (in + stored * 0.5f);
            x[k] = stored - in;
        }

        line.index += length;

        if (line.index >= line.size())
            line.index = 0;

        i += length;
    }
}

// Largest magnitude among the n values last written into each line plus each comb's low-pass
// state.
float Reverb::storedPeak (int n) const noexcept
{
    float peak = 0.0f;

    auto scanRange = [&peak] (const float* data, int from, int to)
    {
        for (int k = from; k < to; ++k)
            peak = std::max (peak, std::abs (data[k]));
    };

    auto scan = [&scanRange, n] (const Line& line)
    {
        // The n values written last end just before index, possibly wrapping.
        const int count = std::min (n, line.size());
        // Example: index 10 and n 64 give start -54, so slots 0 to 9 and the last 54 slots are
        // scanned.
        const int start = line.index - count;

        if (start >= 0)
        {
            scanRange (line.buffer.data(), start, line.index);
        }
        else
        {
            scanRange (line.buffer.data(), 0, line.index);
            scanRange (line.buffer.data(), line.size() + start, line.size());
        }
    };

    for (int c = 0; c < 2; ++c)
    {
        for (const auto& line : comb[c])
        {
            scan (line);
            peak = std::max (peak, std::abs (line.last));
        }

        for (const auto& line : allPass[c])
            scan (line);
    }

    return peak;
}

void Reverb::skip (float* left, float* right, int n) noexcept
{
    // Cleared lines fed with zeros output exact zeros, so only the ramps and the dry path move on.
    for (int i = 0; i < n; ++i)
    {
        damping.next();
        feedback.next();
        const float dry = dryGain.next();
        // Multiplying the gains by zero keeps the same operations as the mixing loop with zero
        // reverb output, so skipped chunks match processed ones.
        const float wet = 0.0f * wetGain1.next() + 0.0f * wetGain2.next();
        left[i] = wet + left[i] * dry;
        right[i] = wet + right[i] * dry;
    }
}

} // namespace rk
