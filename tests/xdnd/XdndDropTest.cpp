// The whole drag-out gesture through the X server: press on "DRAG AUDIO", move, let the render
// finish, carry the file over a window that speaks XDND, and drop it there.
#include "../common/Scratch.h"
#include "Desktop.h"
#include "DragAudioButton.h"
#include "PluginProcessor.h"
#include "XdndTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
// Alternates 10 ms of JUCE dispatch with a drain of the target's X queue until done holds or 300
// rounds (about 3 s) pass. It returns the final check, so a timeout gives false to the ASSERT.
bool pumpUntil (XdndTarget& target, const std::function<bool()>& done)
{
    for (int i = 0; i < 300 && !done(); ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // The button's events arrive through JUCE, but the target's XDND messages sit in its own
        // connection until pump reads them, so both loops must run.
        target.pump();
    }
    return done();
}
} // namespace

TEST (XdndDragOut, DropsThePercentEncodedFileUriOnAnXdndTarget)
{
    // Needs a live X server; without DISPLAY the test is skipped rather than failed.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    rudikotest::usePrivateHome();

    XdndTarget target;
    // The target spans root x 300..500 and y 20..170, clear of the button at x 20..180.
    if (!target.open (300, 20, 200, 150))
        GTEST_SKIP() << "no X display with the XTest extension";

    RudikoProcessor processor;
    // Prepared with a sample rate and block size before the button can render from it.
    processor.prepareToPlay (48000.0, 512);
    DragAudioButton button (processor, "DRAG AUDIO");
    juce::StringArray messages;
    button.onStatus = [&] (const juce::String& text)
    {
        messages.add (text);
    };
    bool revealed = false;
    button.reveal = [&] (const juce::File&)
    {
        revealed = true;
    };
    // Root position (20,20), size 160x40, so the pointer at (60,40) lands inside the button.
    button.setBounds (20, 20, 160, 40);
    button.addToDesktop (0);
    button.setVisible (true);
    ASSERT_TRUE (pumpUntil (target, [&]
                            {
                                return button.isShowing() && button.getPeer() != nullptr;
                            }));
    // Gives the new window a further 100 ms of dispatch before synthetic input starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // Press on the button and move past the threshold: the render starts, the drag follows.
    target.movePointer (60, 40);
    // Waits for hover before pressing, so the press goes to the button's window.
    ASSERT_TRUE (pumpUntil (target, [&]
                            {
                                return button.isMouseOver();
                            }));
    target.pressButton();
    ASSERT_TRUE (pumpUntil (target, [&]
                            {
                                return button.isMouseButtonDown();
                            }));
    // A move of 10 pixels right and 2 down from the press point.
    target.movePointer (70, 42);
    // If dragging never starts, the joined status messages are printed to show how the render
    // went.
    ASSERT_TRUE (pumpUntil (target, [&]
                            {
                                return button.dragging;
                            }))
        << messages.joinIntoString (" / ").toStdString();

    // Over the target: it hears of the drag and accepts a copy.
    for (int x = 120; x <= 400; x += 70)
    {
        // x steps through 120, 190, 260, 330 and 400 at y 90; only 330 and 400 fall inside the
        // target. Each step is followed by a pump so the target can answer.
        target.movePointer (x, 90);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        target.pump();
    }
    ASSERT_TRUE (pumpUntil (target, [&]
                            {
                                return target.positioned;
                            }));
    // The enter message should come before the first position message.
    EXPECT_TRUE (target.entered);
    // One more move, so the source has read the acceptance before the drop.
    target.movePointer (402, 92);
    for (int i = 0; i < 10; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        target.pump();
    }
    // Releasing over the target ends the drag, and the source then sends XdndDrop.
    target.releaseButton();
    ASSERT_TRUE (pumpUntil (target, [&]
                            {
                                // Waits for both sides: the target holds the data and the button
                                // has left its dragging state.
                                return target.dropped && !button.dragging;
                            }));

    const auto renders = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Bramblework/Rudiko/Renders");
    // The spaces in this name are what the percent-encoding check below exercises.
    const auto file = renders.getChildFile ("Rudiko 4 bar 124 bpm.wav");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (juce::String::fromUTF8 (target.received.c_str()), Desktop::fileUri (file));
    // Independent of Desktop::fileUri, this pins each space as %20.
    EXPECT_TRUE (juce::String::fromUTF8 (target.received.c_str()).endsWith ("/Rudiko%204%20bar%20124%20bpm.wav"));
    EXPECT_EQ (messages, (juce::StringArray{ "Rendered Rudiko 4 bar 124 bpm.wav" }));
    EXPECT_FALSE (revealed);
    // Exactly one file in the renders folder, so the drag rendered only once.
    EXPECT_EQ (renders.getNumberOfChildFiles (juce::File::findFiles), 1);
    // Taken off the desktop before the button is destroyed.
    button.removeFromDesktop();
}
