#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The open-file dialog tests need the framework's message manager on this thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
