#pragma once

#include "PluginProcessor.h"
#include "RudikoEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// A processor with its editor open, in a private home folder made for this test alone.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = getenv ("HOME"))
            previousHome = old;
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("rudiko-gui-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        home = juce::File (pattern);
        setenv ("HOME", pattern.c_str(), 1);
        ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::userMusicDirectory).isAChildOf (home));

        processor = std::make_unique<RudikoProcessor>();
        editor = std::make_unique<RudikoEditor> (*processor);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        home.deleteRecursively();
        if (!previousHome.empty())
            setenv ("HOME", previousHome.c_str(), 1);
        else
            unsetenv ("HOME");
    }

    MainPanel& panel() { return editor->panel; }
    void tick() { editor->timerCallback(); }

    // Sets a parameter to a value in its own units, as the host would.
    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // What a mouse click does: flip a toggling button, then tell its click action and listeners.
    static void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
            button.setToggleState (!button.getToggleState(), juce::sendNotificationSync);
        else if (button.onClick)
            button.onClick();
    }

    // The editor as the screen shows it in a window of scale times the canvas size.
    juce::Image snapshot (int scale)
    {
        editor->setSize (MainPanel::canvasWidth * scale, MainPanel::canvasHeight * scale);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        editor->setSize (MainPanel::canvasWidth, MainPanel::canvasHeight);
        return image;
    }

    juce::File home;
    std::string previousHome;
    std::unique_ptr<RudikoProcessor> processor;
    std::unique_ptr<RudikoEditor> editor;
};
