#pragma once

#include <vector>

namespace rk
{

// A decoded sample: two float channels of equal length N (at least 2 frames,
// at most 20 seconds) and the file's own sample rate (> 0). Immutable once handed over to the
// audio thread; voices only read it.
struct SampleData
{
    std::vector<float> left;  // the first channel, one value per frame
    std::vector<float> right; // the second channel; for a one-channel file a copy of the first
    double sampleRate = 44100.0;
};

} // namespace rk
