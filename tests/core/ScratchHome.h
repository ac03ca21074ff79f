#pragma once

#include "../common/Scratch.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

// Points HOME at a fresh empty folder for one test, so the library (under the Music folder) is
// private to it even when tests run in parallel, and the user's real home is never touched.
class ScratchHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = getenv ("HOME"))
            previousHome = old;

        home = rudikotest::makeScratchFolder ("rudiko-home");
        ASSERT_TRUE (home.isDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        const auto* account = getpwuid (getuid());
        const juce::String realHome = account != nullptr ? account->pw_dir : "";
        ASSERT_TRUE (music.isAChildOf (home)) << music.getFullPathName();
        ASSERT_FALSE (realHome.isNotEmpty() && music.isAChildOf (juce::File (realHome)));
    }

    void TearDown() override
    {
        home.deleteRecursively();
        if (previousHome.isNotEmpty())
            setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

    juce::File home, music;
    juce::String previousHome;
};
