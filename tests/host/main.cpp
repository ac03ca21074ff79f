#include "../common/DesktopAtoms.h"
#include "../common/Scratch.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The host side needs a message manager; this thread is its message thread and runs every test.
int main (int argc, char** argv)
{
    rudikotest::usePrivateHome();
    rudikotest::createDesktopAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
