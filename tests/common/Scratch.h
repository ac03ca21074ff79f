#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>
#include <string>

// Scratch folders for tests. ctest -j starts many test processes at once, so a folder is never
// picked by name and then created (two processes can pick the same one): mkdtemp creates it in
// one step under a name nobody else holds.
namespace rudikotest
{
inline juce::File makeScratchFolder (const char* prefix = "rudiko-test")
{
    const char* tmp = getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

// A folder of its own for one test or fixture, removed with everything in it afterwards.
struct ScratchFolder
{
    juce::File folder = makeScratchFolder();

    ScratchFolder() = default;
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    bool isValid() const { return folder != juce::File() && folder.isDirectory(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
};

// Points HOME at a private folder for the rest of the process (each ctest test is a process of
// its own), so tests that touch the library never share files. The folder goes at exit.
inline void usePrivateHome()
{
    static ScratchFolder home;
    if (home.isValid())
        setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
}
} // namespace rudikotest
