/*
 * Names each host parameter by a string ID, lists them all in host order, and maps an ID back to
 * its host index. The position in `all`, not the order of declarations, sets each parameter's
 * index. `indexOf` compares text rather than pointers, so it works on any string holding an ID,
 * and it can run at compile time as well as at run time.
 */
#pragma once

#include <array>
#include <cstddef>

// Parameter IDs, in the host-visible order. The order is part of the plug-in's identity.
namespace ParamId
{
// Each string is the ID the host and the code know a parameter by; renaming one changes which
// parameter it is.
inline constexpr const char* trigger = "trigger";
inline constexpr const char* latch = "latch";
inline constexpr const char* keyTrack = "keyTrack";
inline constexpr const char* length = "length";
inline constexpr const char* rateStart = "rateStart";
inline constexpr const char* rateEnd = "rateEnd";
inline constexpr const char* rateMode = "rateMode";
inline constexpr const char* rateCurve = "rateCurve";
inline constexpr const char* swing = "swing";
inline constexpr const char* humanize = "humanize";
inline constexpr const char* gap = "gap";
inline constexpr const char* velStart = "velStart";
inline constexpr const char* velEnd = "velEnd";
inline constexpr const char* velCurve = "velCurve";
inline constexpr const char* accent = "accent";
inline constexpr const char* pitchRise = "pitchRise";
inline constexpr const char* pitchCurve = "pitchCurve";
inline constexpr const char* tighten = "tighten";
inline constexpr const char* spread = "spread";
inline constexpr const char* model = "model";
inline constexpr const char* tune = "tune";
inline constexpr const char* body = "body";
inline constexpr const char* snap = "snap";
inline constexpr const char* decay = "decay";
inline constexpr const char* color = "color";
inline constexpr const char* synthLevel = "synthLevel";
inline constexpr const char* sampleLevel = "sampleLevel";
inline constexpr const char* filterType = "filterType";
inline constexpr const char* filterStart = "filterStart";
inline constexpr const char* filterEnd = "filterEnd";
inline constexpr const char* filterRes = "filterRes";
inline constexpr const char* filterCurve = "filterCurve";
inline constexpr const char* drive = "drive";
inline constexpr const char* crush = "crush";
inline constexpr const char* delayTime = "delayTime";
inline constexpr const char* delayFeedback = "delayFeedback";
inline constexpr const char* delayMix = "delayMix";
inline constexpr const char* pingPong = "pingPong";
inline constexpr const char* reverbSize = "reverbSize";
inline constexpr const char* reverbDamp = "reverbDamp";
inline constexpr const char* reverbMix = "reverbMix";
inline constexpr const char* fxRise = "fxRise";
inline constexpr const char* width = "width";
inline constexpr const char* lfoShape = "lfoShape";
inline constexpr const char* lfoSync = "lfoSync";
inline constexpr const char* lfoRate = "lfoRate";
inline constexpr const char* lfoHz = "lfoHz";
inline constexpr const char* lfoRise = "lfoRise";
inline constexpr const char* lfoDest1 = "lfoDest1";
inline constexpr const char* lfoDepth1 = "lfoDepth1";
inline constexpr const char* lfoDest2 = "lfoDest2";
inline constexpr const char* lfoDepth2 = "lfoDepth2";
inline constexpr const char* volume = "volume";

// This sets the size of `all`, so listing more IDs than `count` fails to compile; adding a
// parameter means raising it and appending the ID in place.
inline constexpr int count = 53;

// Every ID in host order (index = host parameter index).
inline constexpr std::array<const char*, count> all{
    trigger, latch, keyTrack, length, rateStart, rateEnd, rateMode, rateCurve, swing, humanize,
    gap, velStart, velEnd, velCurve, accent, pitchRise, pitchCurve, tighten, spread, model,
    tune, body, snap, decay, color, synthLevel, sampleLevel, filterType, filterStart, filterEnd,
    filterRes, filterCurve, drive, crush, delayTime, delayFeedback, delayMix, pingPong, reverbSize, reverbDamp,
    reverbMix, fxRise, width, lfoShape, lfoSync, lfoRate, lfoHz, lfoRise, lfoDest1, lfoDepth1,
    lfoDest2, lfoDepth2, volume
};

// Host index of an ID; used where a raw-value pointer is looked up by position.
constexpr int indexOf (const char* id)
{
    // This is a linear scan over all 53 entries, cheap enough to run in a constant expression, for
    // example `indexOf (ParamId::latch)` gives 1.
    for (int i = 0; i < count; ++i)
    {
        // The comparison goes by characters, not by pointer, so a copied string with the same text
        // still matches.
        const char* a = all[static_cast<std::size_t> (i)];
        const char* b = id;
        // Both pointers advance together until the entry ends or a character differs.
        while (*a != 0 && *a == *b)
        {
            ++a;
            ++b;
        }
        // Equal characters here mean both strings ended at once, which is a full match. "lfoDest1"
        // against the entry "lfoDest2" stops at '2' against '1' and moves on to the next entry.
        if (*a == *b)
            return i;
    }
    // An ID matching no entry gives -1, which callers must check before using it as a position.
    return -1;
}
} // namespace ParamId
