// Runs a fuzz target over files without the fuzzing engine: each argument is a file or a folder
// whose files (hidden ones skipped) are fed to the target one by one, in name order. A crash or a
// failed check ends the process, which fails the test; a hang runs into the test's timeout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        std::error_code error;
        const fs::path path (argv[i]);
        if (fs::is_directory (path, error))
        {
            for (const auto& entry : fs::directory_iterator (path, error))
                if (entry.is_regular_file() && entry.path().filename().string().rfind (".", 0) != 0)
                    inputs.push_back (entry.path());
        }
        else if (fs::is_regular_file (path, error))
            inputs.push_back (path);
        else
        {
            std::fprintf (stderr, "no such input: %s\n", argv[i]);
            return 1;
        }
    }
    std::sort (inputs.begin(), inputs.end());

    for (const auto& input : inputs)
    {
        std::printf ("%s\n", input.c_str());
        std::fflush (stdout);
        std::ifstream stream (input, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        if (!stream.good() && !stream.eof())
        {
            std::fprintf (stderr, "could not read %s\n", input.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }
    std::printf ("%zu inputs ran\n", inputs.size());
    return 0;
}
