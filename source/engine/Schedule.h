#pragma once

#include "Settings.h"

#include <array>
#include <cstdint>

namespace rk
{

// Note values of the rate choices, in quarter notes.
extern const std::array<double, 9> rateQuarters;
extern const std::array<bool, 9> rateIsTriplet;
extern const std::array<const char*, 9> rateNames;

extern const std::array<int, 5> lengthBars;
extern const std::array<const char*, 5> lengthNames;

// Length of the silent drop gap per gap choice, in quarter notes.
extern const std::array<double, 5> gapQuarters;

constexpr int maxHits = 1200;

// One scheduled hit of a roll.
struct Hit
{
    double position = 0.0;   // quarter notes from the roll's start
    float progress = 0.0f;   // 0..1, unhumanised position / rollLength
    float velocity = 1.0f;   // 0.02..1
    float pitch = 0.0f;      // semitones
    float decayScale = 1.0f; // factor on the snare's decay
    float pan = 0.0f;        // -1 (left) .. 1 (right)
    float period = 1.0f;     // note value of the hit's step, in quarter notes
};

using HitArray = std::array<Hit, maxHits>;

// Whole build-up length including the drop gap, in quarter notes.
double lengthQuartersOf (const RollSettings& settings) noexcept;

// Where the hits end (the drop gap follows), in quarter notes.
double rollLengthOf (const RollSettings& settings) noexcept;

// Writes the roll's hits in time order and returns their count (0..1200). Pure, allocation-free,
// any thread; bpm only converts the humanisation's milliseconds to quarter notes.
int buildSchedule (const RollSettings& settings, double bpm, HitArray& hits) noexcept;

} // namespace rk
