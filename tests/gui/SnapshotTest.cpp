/*
 * check() runs a state's setUp on the processor and panel, ticks once so the editor reads that
 * state, then for scales 1 and 2 paints the editor through the fixture's snapshot() and compares
 * it with a PNG of the same name. compare() scores every pixel by its largest channel difference,
 * alpha included, and builds a diff image as it goes. The threshold is a share of all pixels, so
 * one rule serves both the 1x and 2x images.
 */
#include "EditorFixture.h"
#include "Library.h"

#include <cstdlib>
#include <functional>

// The whole editor painted in a few states at scale 1 and 2, compared with the committed
// reference images. RUDIKO_UPDATE_SNAPSHOTS=1 rewrites the references instead; a mismatch writes
// the actual image and a difference image into the build folder.
namespace
{
// 8 out of 255 is about 3% per channel.
constexpr int channelTolerance = 8;          // per colour channel, out of 255
// At 1x this allows 0.0005 * 1240 * 750 = 465 pixels, and at 2x it allows 1860.
constexpr double maxDifferentShare = 0.0005; // of all pixels, for the odd anti-aliasing step

// differing counts pixels past the tolerance and worst is the largest channel difference seen. In
// diff, white marks pixels past the tolerance, dark grey marks smaller nonzero differences, and
// black marks identical pixels.
struct Comparison
{
    int differing = 0;
    int worst = 0;
    juce::Image diff;
};

Comparison compare (const juce::Image& actual, const juce::Image& expected)
{
    Comparison c;
    // Sized from actual only; check() asserts that both images have equal bounds before calling,
    // and the loop depends on that because it reads both at the same coordinates.
    c.diff = juce::Image (juce::Image::RGB, actual.getWidth(), actual.getHeight(), true);
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto p = a.getPixelColour (x, y), q = e.getPixelColour (x, y);
            // For example, actual (200, 10, 10, 255) against expected (190, 12, 10, 255) gives d =
            // 10, which is over 8 and so counts as differing.
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            c.worst = std::max (c.worst, d);
            if (d > channelTolerance)
            {
                ++c.differing;
                c.diff.setPixelAt (x, y, juce::Colours::white);
            }
            else if (d > 0)
            {
                c.diff.setPixelAt (x, y, juce::Colour::greyLevel (0.25f));
            }
        }
    return c;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The output folder may not exist yet. The old file is deleted because FileOutputStream writes
    // at the end of an existing file.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Fails if the file could not be opened or the PNG could not be encoded.
    return out.openedOk() && png.writeImageToStream (image, out);
}

// name is the stem of both reference files; setUp runs once, before the single tick.
struct State
{
    const char* name;
    std::function<void (RudikoProcessor&, MainPanel&)> setUp;
};
} // namespace

class Snapshot : public EditorFixture
{
protected:
    void check (const State& state)
    {
        state.setUp (*processor, panel());
        // One tick lets the editor pull in what setUp changed before anything is painted.
        tick();

        const juce::File references (RUDIKO_SNAPSHOT_REFERENCE_DIR);
        const juce::File output (RUDIKO_SNAPSHOT_OUTPUT_DIR);
        const bool update = juce::SystemStats::getEnvironmentVariable ("RUDIKO_UPDATE_SNAPSHOTS", "") == "1";

        for (int scale : { 1, 2 })
        {
            const juce::String name = juce::String (state.name) + "@" + juce::String (scale) + "x.png";
            SCOPED_TRACE (name);
            const auto actual = snapshot (scale);
            const auto reference = references.getChildFile (name);
            // In update mode this scale is written and not compared.
            if (update)
            {
                ASSERT_TRUE (writePng (actual, reference));
                continue;
            }
            ASSERT_TRUE (reference.existsAsFile()) << "no reference; run with RUDIKO_UPDATE_SNAPSHOTS=1";
            const auto expected = juce::ImageFileFormat::loadFrom (reference);
            ASSERT_TRUE (expected.isValid());
            ASSERT_EQ (expected.getBounds(), actual.getBounds());
            const auto result = compare (actual, expected);
            // The share is over the whole image, so a few stray anti-aliased pixels pass while a
            // moved control does not.
            const double share = (double) result.differing / (actual.getWidth() * actual.getHeight());
            // The worst difference is recorded in the test's XML output for every image, so drift
            // under the threshold stays visible.
            RecordProperty (name.toStdString(), result.worst);
            if (share > maxDifferentShare)
            {
                writePng (actual, output.getChildFile ("actual-" + name));
                writePng (result.diff, output.getChildFile ("diff-" + name));
                ADD_FAILURE() << result.differing << " pixels differ by more than " << channelTolerance
                              << " (worst " << result.worst << "); images in " << output.getFullPathName();
            }
        }
    }
};

namespace
{
// The same as the fixture's set(), but as a free function, because the setUp lambdas receive only
// the processor.
void setParameter (RudikoProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Sets the shape and depth A, then stores the value the scope will show after the tick.
void lfoShape (RudikoProcessor& p, int shape, float value)
{
    setParameter (p, "lfoShape", (float) shape);
    setParameter (p, "lfoDepth1", 0.5f);
    p.lfoValue.store (value);
}
} // namespace

TEST_F (Snapshot, Default)
{
    // An empty setUp captures the editor as it opens.
    check ({ "default", [] (RudikoProcessor&, MainPanel&) {} });
}

TEST_F (Snapshot, PlayingRollWithCursor)
{
    check ({ "playing", [] (RudikoProcessor& p, MainPanel& panel)
             {
                 // dontSendNotification makes the button look pressed without sending a preview
                 // request.
                 panel.previewButton.setToggleState (true, juce::dontSendNotification);
                 p.playing.store (true);
                 p.playPosition.store (9.5f);
                 p.lfoValue.store (0.4f);
             } });
}

TEST_F (Snapshot, SixteenBarsTo64ths)
{
    check ({ "16-bars-to-64ths", [] (RudikoProcessor& p, MainPanel&)
             {
                 // Values are in parameter units; the image name records the roll they are meant
                 // to produce.
                 setParameter (p, "length", 4.0f);
                 setParameter (p, "rateStart", 0.0f);
                 setParameter (p, "rateEnd", 8.0f);
                 setParameter (p, "filterType", 0.0f);
                 setParameter (p, "filterStart", 20.0f);
                 setParameter (p, "filterEnd", 20000.0f);
                 setParameter (p, "filterCurve", 0.5f);
             } });
}

TEST_F (Snapshot, OneBarWithOneBarGap)
{
    check ({ "1-bar-1-bar-gap", [] (RudikoProcessor& p, MainPanel&)
             {
                 setParameter (p, "length", 0.0f);
                 setParameter (p, "gap", 4.0f);
             } });
}

TEST_F (Snapshot, LfoShapes)
{
    const char* names[] = { "lfo-sine", "lfo-triangle", "lfo-saw-up", "lfo-saw-down", "lfo-square", "lfo-s-and-h" };
    // The values go -0.6, -0.3, 0, 0.3, 0.6, 0.9, so each shape's image also shows a different LFO
    // value.
    for (int shape = 0; shape < 6; ++shape)
        check ({ names[shape], [shape] (RudikoProcessor& p, MainPanel&)
                 {
                     lfoShape (p, shape, -0.6f + 0.3f * (float) shape);
                 } });
}

// The editor's actions: a loaded sample in the library list, and files dragged over the editor.
TEST_F (Snapshot, BrowserWithLoadedRow)
{
    check ({ "browser-loaded-row", [] (RudikoProcessor& p, MainPanel& panel)
             {
                 const auto folder = Library::samplesFolder();
                 for (const char* name : { "Clap Layer.wav", "Rim 2.wav", "Snare Tight.wav" })
                 {
                     juce::WavAudioFormat wav;
                     auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile (name));
                     // Once created, the writer owns the stream, so release() hands it over only
                     // after the null check; if creation fails, the unique_ptr still deletes the
                     // stream.
                     std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
                     ASSERT_NE (writer, nullptr);
                     stream.release();
                     juce::AudioBuffer<float> buffer (1, 480);
                     buffer.clear();
                     // A single 0.5 impulse in 480 samples, which is 10 ms at 48 kHz.
                     buffer.setSample (0, 0, 0.5f);
                     writer->writeFromAudioSampleBuffer (buffer, 0, 480);
                 }
                 ASSERT_TRUE (p.loadSample (folder.getChildFile ("Rim 2.wav"), false));
                 // refresh() makes the browser list the three files just written.
                 panel.browser.refresh();
             } });
}

TEST_F (Snapshot, DropOverlay)
{
    check ({ "drop-overlay", [] (RudikoProcessor&, MainPanel& panel)
             {
                 // Only drag-enter is called, so the overlay is painted as it looks in the middle
                 // of a drag; the path is never opened.
                 panel.fileDragEnter ({ "/somewhere/kick.wav" }, 400, 300);
             } });
}
