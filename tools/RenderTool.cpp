// rudiko-render: renders Rudiko's build-up to a 24-bit stereo WAV file from the command line,
// with the same render as the editor's "DRAG AUDIO" button, or writes its hits as a MIDI file.
// Headless: it never opens a window.

#include "MidiExport.h"
#include "OfflineRender.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Presets.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Parses the command line into Options, checks every number and the output path before any audio
// work, then builds a processor and applies the preset, sample and ID=VALUE settings in that order
// before writing a WAV through OfflineRender or a MIDI file through MidiExport. Each step returns
// an Outcome, and the first failure is printed to stderr and becomes the exit code. While the file
// is being written, a fixed path buffer and signal handlers let an interruption remove the partly
// written file. Help and the listings exit early with 0.
constexpr const char* toolName = "rudiko-render";
// Outcome::fail uses exitUsage unless told otherwise, so bad arguments exit with 2; only a failed
// write passes exitFailure and exits with 1.
constexpr int exitUsage = 2;
constexpr int exitFailure = 1;

// Both bounds are inclusive in readNumberOption, so --bpm 400 is accepted and --bpm 400.5 is
// rejected.
constexpr double minBpm = 20.0, maxBpm = 400.0;
constexpr double minRate = 8000.0, maxRate = 192000.0;

const char* const usageText =
    R"(Usage: rudiko-render [options] [ID=VALUE ...]

Renders the Rudiko build-up offline into a 24-bit stereo WAV file (or writes it
as a MIDI file) and prints the file's path.

Options:
  --preset NAME        start from a factory preset (or a user preset of the library) by name
  --preset-file PATH   start from a user preset file (.rudikopreset)
  ID=VALUE             set a parameter: a number in the parameter's own units
                       (filterEnd=2500), a choice text (length="8 BARS") or its
                       index (length=3), or, for
                       switches, on/off, true/false, 1/0
  --bpm N              tempo in beats per minute, 20 to 400 (default 124)
  --rate N             sample rate in whole Hz, 8000 to 192000 (default 48000)
  --sample PATH        layer an audio file under the synthesised snare
  --out PATH           the WAV file to write (default: a new numbered file
                       "Rudiko N bar T bpm.wav" in Music/Bramblework/Rudiko/Renders)
  --midi [PATH]        write the build-up's hits as a Standard MIDI File instead
                       of audio (960 ticks per quarter note, one note per hit);
                       without PATH a new numbered file "Rudiko N bar T bpm.mid"
                       in the renders folder. The word after --midi is its PATH
                       unless it starts with "-" or holds "="; --midi=PATH always is
  --midi-note N        the note of every hit in the MIDI file, 0 to 127
                       (default 38, the General MIDI snare)
  --force              replace the --out or --midi file when it exists (a plain
                       file only)
  --list-presets       print the preset names and exit
  --list-params        print every parameter's ID, range, default and choices and exit
  --help               print this text and exit

Presets apply first, then the sample, then the ID=VALUE settings in order.
)";

// Each line is flushed at once, so the stdout path and the stderr messages keep their order even
// when both go to a pipe.
void printLine (std::FILE* stream, const juce::String& text)
{
    std::fputs ((text + "\n").toRawUTF8(), stream);
    std::fflush (stream);
}

// Holds the arguments as raw strings; their values are checked later in run. An empty optional
// means the option was not given, which is different from an option given with an empty value.
struct Options
{
    std::optional<juce::String> preset;
    std::optional<juce::String> presetFile;
    std::optional<juce::String> bpm;
    std::optional<juce::String> rate;
    std::optional<juce::String> sample;
    std::optional<juce::String> out;
    std::optional<juce::String> midi; // an empty path: the next numbered file in the renders folder
    std::optional<juce::String> midiNote;
    bool force = false;
    bool listPresets = false;
    bool listParams = false;
    bool help = false;
    // Settings keep their command-line order and any duplicates; they are applied in order, so a
    // later value for the same ID overrides an earlier one.
    std::vector<std::pair<juce::String, juce::String>> assignments;
};

// The one way a run fails: a message for stderr and an exit code. Empty message = no failure.
struct Outcome
{
    juce::String error;
    int code = 0;

    // The message must not be empty: failed() tests only the message, so an empty message would
    // count as success whatever the code.
    static Outcome fail (const juce::String& message, int exitCode = exitUsage) { return { message, exitCode }; }
    bool failed() const noexcept { return error.isNotEmpty(); }
};

// Makes a single pass over the arguments; a repeated option overwrites its earlier value. Any word
// starting with "-" is treated as an option, so a bare "-5" fails as an unknown option. Conflicts
// between options are checked only after the last argument, so their order on the command line
// does not matter.
Outcome parseArguments (const std::vector<juce::String>& args, Options& options)
{
    // Member pointers let one loop fill whichever optional field matches, with no separate branch
    // for each option.
    const std::pair<const char*, std::optional<juce::String> Options::*> valued[]{
        { "--preset", &Options::preset },
        { "--preset-file", &Options::presetFile },
        { "--bpm", &Options::bpm },
        { "--rate", &Options::rate },
        { "--sample", &Options::sample },
        { "--out", &Options::out },
        { "--midi-note", &Options::midiNote },
    };
    const std::pair<const char*, bool Options::*> flags[]{
        { "--force", &Options::force },
        { "--list-presets", &Options::listPresets },
        { "--list-params", &Options::listParams },
        { "--help", &Options::help },
        { "-h", &Options::help },
    };

    for (size_t i = 0; i < args.size(); ++i)
    {
        const juce::String& arg = args[i];

        if (arg.startsWith ("-"))
        {
            // For "--bpm=120" the name is "--bpm" and the inline value is "120". For "--bpm 120"
            // the next word is always taken as the value, even one starting with "-", so "--out
            // -x" writes to a file named "-x".
            const juce::String name = arg.upToFirstOccurrenceOf ("=", false, false);
            const bool inlineValue = arg.containsChar ('=');
            bool known = false;

            for (const auto& [flag, member] : flags)
            {
                if (name == flag)
                {
                    if (inlineValue)
                        return Outcome::fail (juce::String (flag) + " takes no value");
                    options.*member = true;
                    known = true;
                }
            }

            for (const auto& [option, member] : valued)
            {
                if (name == option)
                {
                    // An inline value may be empty: "--bpm=" stores an empty string, which
                    // parseNumber later rejects.
                    if (inlineValue)
                        options.*member = arg.fromFirstOccurrenceOf ("=", false, false);
                    else if (i + 1 < args.size())
                        options.*member = args[++i];
                    else
                        return Outcome::fail (juce::String (option) + " needs a value");
                    known = true;
                }
            }

            // --midi takes a path only when one follows: a setting or an option is not one.
            if (name == "--midi")
            {
                // "--midi=" followed only by blanks is refused. Without "=", "--midi
                // filterEnd=2500" leaves the path empty and the setting is parsed on the next pass
                // of the loop.
                if (inlineValue)
                {
                    options.midi = arg.fromFirstOccurrenceOf ("=", false, false);
                    if (options.midi->trim().isEmpty())
                        return Outcome::fail ("--midi= needs a file path");
                }
                else if (i + 1 < args.size() && !args[i + 1].startsWith ("-") && !args[i + 1].containsChar ('='))
                    options.midi = args[++i];
                else
                    options.midi = juce::String();
                known = true;
            }

            if (!known)
                return Outcome::fail ("unknown option " + name + " (see --help)");
            continue;
        }

        // A bare word with no "=" is neither an option nor a setting, so it is refused rather than
        // ignored.
        if (!arg.containsChar ('='))
            return Outcome::fail ("unexpected argument \"" + arg + "\": settings are written ID=VALUE (see --help)");

        // The ID and the value are trimmed, so "length= 8 BARS " (quoted as one argument) becomes
        // the pair length / "8 BARS".
        options.assignments.emplace_back (arg.upToFirstOccurrenceOf ("=", false, false).trim(),
                                          arg.fromFirstOccurrenceOf ("=", false, false).trim());
    }

    if (options.preset && options.presetFile)
        return Outcome::fail ("give either --preset or --preset-file, not both");
    if (options.out && options.midi)
        return Outcome::fail ("give either --out or --midi, not both (the MIDI file's path goes after --midi)");
    if (options.midiNote && !options.midi)
        return Outcome::fail ("--midi-note needs --midi");
    return {};
}

// A whole, finite decimal number, or nothing.
std::optional<double> parseNumber (const juce::String& text)
{
    // strtod must consume the whole trimmed text: "12abc" is rejected, "1e3" gives 1000, "inf" and
    // "nan" fail the finiteness test, and "1e999" fails with ERANGE.
    const std::string s = text.trim().toStdString();
    if (s.empty())
        return std::nullopt;

    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite (value))
        return std::nullopt;
    return value;
}

// "%.6g" gives 2500 as "2500", 0.1234567 as "0.123457" and 1234567 as "1.23457e+06".
juce::String formatNumber (double value)
{
    // Six significant digits: a float's default after its round trip through the normalised range.
    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", value);
    return text;
}

// Drops spaces and tabs and folds case, so "8 bars", "8BARS" and "8 BARS" all compare equal.
juce::String normalisedChoice (const juce::String& text)
{
    return text.removeCharacters (" \t").toUpperCase();
}

// A relative path is resolved against the current directory and an absolute one is kept as it is.
// An empty or all-blank path gives nothing, which the callers report as a missing path or file.
std::optional<juce::File> fileFromArgument (const juce::String& path)
{
    if (path.trim().isEmpty())
        return std::nullopt;
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Tries the exact ID first, then a case-insensitive match against ParamId::all, so "FILTEREND"
// finds "filterEnd". Returns nullptr when neither matches.
juce::RangedAudioParameter* findParameter (RudikoProcessor& processor, const juce::String& id)
{
    if (auto* exact = processor.parameters.getParameter (id))
        return exact;
    for (const char* known : ParamId::all)
        if (id.equalsIgnoreCase (known))
            return processor.parameters.getParameter (known);
    return nullptr;
}

// Dispatches on the parameter's type: choice, switch, then float. Each branch turns the text into
// the normalised 0 to 1 value that setValueNotifyingHost expects, and any other parameter type is
// refused.
Outcome applyAssignment (RudikoProcessor& processor, const juce::String& id, const juce::String& text)
{
    auto* parameter = findParameter (processor, id);
    if (parameter == nullptr)
        return Outcome::fail ("unknown parameter \"" + id + "\" (see --list-params)");

    const juce::String paramId = parameter->getParameterID();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // The choice text is tried before the index, so a choice whose text is itself a number
        // matches by its text first.
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            if (normalisedChoice (choice->choices[i]) == normalisedChoice (text))
            {
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (i)));
                return {};
            }
        }

        // A choice's own unit is its index, as in preset files.
        if (const auto index = parseNumber (text); index && *index == std::floor (*index) && *index >= 0 && *index < choice->choices.size())
        {
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (*index)));
            return {};
        }
        return Outcome::fail ("\"" + text + "\" is not a choice of " + paramId + " (choices: " + choice->choices.joinIntoString (", ") + ", or their index 0 to " + juce::String (choice->choices.size() - 1) + ")");
    }

    if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        const juce::String word = text.trim().toLowerCase();
        // "yes" and "no" are accepted as well, although the error message lists only three pairs;
        // case and surrounding blanks are ignored.
        const bool on = word == "on" || word == "true" || word == "1" || word == "yes";
        const bool off = word == "off" || word == "false" || word == "0" || word == "no";
        if (!on && !off)
            return Outcome::fail ("\"" + text + "\" is not a value of " + paramId + " (use on/off, true/false or 1/0)");
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        return {};
    }

    if (auto* number = dynamic_cast<juce::AudioParameterFloat*> (parameter))
    {
        const auto value = parseNumber (text);
        if (!value)
            return Outcome::fail ("\"" + text + "\" is not a number (" + paramId + ")");

        const auto& range = number->range;
        // The value is checked in the parameter's own units, and both ends are inclusive; only
        // after that is it normalised through the range, which also applies the range's skew.
        if (*value < range.start || *value > range.end)
            return Outcome::fail (paramId + "=" + formatNumber (*value) + " is out of range (" + formatNumber (range.start) + " to " + formatNumber (range.end) + ")");
        parameter->setValueNotifyingHost (range.convertTo0to1 (static_cast<float> (*value)));
        return {};
    }

    return Outcome::fail ("parameter " + paramId + " cannot be set from the command line");
}

// For --preset the lookup order is an exact factory name, then a factory name ignoring case, then
// user preset files by file name without extension, ignoring case and surrounding blanks. The
// first matching user file in userPresets() order wins, and a factory match always beats a user
// file of the same name.
Outcome loadPreset (RudikoProcessor& processor, const Options& options)
{
    if (options.preset)
    {
        const juce::String& name = *options.preset;
        int index = Presets::findFactory (name);
        for (int i = 0; index < 0 && i < Presets::numFactory; ++i)
            if (name.equalsIgnoreCase (Presets::factory[static_cast<size_t> (i)].name))
                index = i;

        if (index >= 0)
        {
            Presets::loadFactory (processor.parameters, processor.presetName, index);
            return {};
        }

        for (const auto& file : Presets::userPresets())
            if (file.getFileNameWithoutExtension().equalsIgnoreCase (name.trim()))
                return Presets::loadUserPreset (processor.parameters, processor.presetName, file) ? Outcome{} : Outcome::fail ("couldn't read the preset file " + file.getFullPathName());

        return Outcome::fail ("unknown preset \"" + name + "\" (see --list-presets)");
    }

    if (options.presetFile)
    {
        // A path that is missing, blank or names a folder gives "not found"; a file that exists
        // but fails to load gives "not a Rudiko preset file".
        const auto file = fileFromArgument (*options.presetFile);
        if (!file || !file->existsAsFile())
            return Outcome::fail ("preset file not found: " + *options.presetFile);
        if (!Presets::loadUserPreset (processor.parameters, processor.presetName, *file))
            return Outcome::fail ("not a Rudiko preset file: " + file->getFullPathName());
    }
    return {};
}

Outcome loadSample (RudikoProcessor& processor, const Options& options)
{
    if (!options.sample)
        return {};

    // The sample is loaded after the preset and before the settings, as the help text states.
    const auto file = fileFromArgument (*options.sample);
    if (!file || !file->existsAsFile())
        return Outcome::fail ("sample file not found: " + *options.sample);
    if (!processor.loadSample (*file, false))
        return Outcome::fail ("couldn't read the sample file " + file->getFullPathName() + " (not a supported audio file)");
    return {};
}

// When the option is absent, value stays empty and the call succeeds, so the caller falls back to
// its default. The range check runs only after the number parses.
Outcome readNumberOption (const std::optional<juce::String>& text, const char* option, double minimum, double maximum, std::optional<double>& value)
{
    if (!text)
        return {};
    value = parseNumber (*text);
    if (!value)
        return Outcome::fail (juce::String (option) + " \"" + *text + "\" is not a number");
    if (*value < minimum || *value > maximum)
        return Outcome::fail (juce::String (option) + " " + formatNumber (*value) + " is out of range (" + formatNumber (minimum) + " to " + formatNumber (maximum) + ")");
    return {};
}

// A sample rate is a whole number of hertz: the WAV header holds no fraction.
Outcome readRateOption (const std::optional<juce::String>& text, std::optional<double>& value)
{
    // "44100.5" passes the range check and then fails here, while "44100.0" is accepted as 44100.
    if (auto outcome = readNumberOption (text, "--rate", minRate, maxRate, value); outcome.failed())
        return outcome;
    if (value && *value != std::floor (*value))
        return Outcome::fail ("--rate " + *text + " is not a whole number of hertz");
    return {};
}

// A MIDI note number: whole, 0 to 127.
Outcome readNoteOption (const std::optional<juce::String>& text, int& note)
{
    // note is changed only when --midi-note was given, so the caller's default note survives
    // otherwise.
    std::optional<double> value;
    if (auto outcome = readNumberOption (text, "--midi-note", 0.0, 127.0, value); outcome.failed())
        return outcome;
    if (value && *value != std::floor (*value))
        return Outcome::fail ("--midi-note " + *text + " is not a whole number");
    if (value)
        note = static_cast<int> (*value);
    return {};
}

// The target of --out or --midi PATH, checked so that nothing is rendered unless the file can be
// written. Folders, FIFOs, devices, sockets and links are never replaced, --force or not.
Outcome checkOutput (const Options& options, std::optional<juce::File>& target)
{
    // A numbered MIDI file (--midi with no path) and a run with no --out both return with target
    // unset. Checks run in this order: folder, non-regular file, missing parent folder, existing
    // file without --force, then write access.
    const bool midi = options.midi.has_value();
    const auto& path = midi ? options.midi : options.out;
    if (!path || (midi && path->isEmpty()))
        return {};

    const juce::String option = midi ? "--midi" : "--out";
    target = fileFromArgument (*path);
    if (!target)
        return Outcome::fail (option + " needs a file path");
    if (target->isDirectory())
        return Outcome::fail (option + " is a folder: " + target->getFullPathName());
    if (OfflineRender::existsButIsNotARegularFile (*target))
        return Outcome::fail (option + " is not a regular file: " + target->getFullPathName());

    const auto folder = target->getParentDirectory();
    if (!folder.isDirectory())
        return Outcome::fail ("output folder does not exist: " + folder.getFullPathName());
    if (target->exists() && !options.force)
        return Outcome::fail ("output file exists: " + target->getFullPathName() + " (use --force to replace it)");
    if (!folder.hasWriteAccess() || (target->exists() && !target->hasWriteAccess()))
        return Outcome::fail ("cannot write to " + target->getFullPathName());
    return {};
}

// The file being written, removed when the tool is stopped or fails half-way; a render never
// leaves a truncated WAV behind.
char pathBeingWritten[4096] = {};

// Exits with 128 plus the signal number, so SIGINT gives 130. _exit skips destructors and atexit
// handlers, leaving only the unlink done by this handler.
extern "C" void removePartialFileAndExit (int signalNumber)
{
    if (pathBeingWritten[0] != '\0')
        ::unlink (pathBeingWritten);
    ::_exit (128 + signalNumber);
}

// A path that does not fit the buffer together with its terminating zero is not watched at all,
// and no handlers are installed for that run.
void watchForInterruption (const juce::File& target)
{
    const auto path = target.getFullPathName();
    if (path.getNumBytesAsUTF8() >= sizeof (pathBeingWritten))
        return;
    // The copy includes the terminating zero, so the handler can pass the buffer straight to
    // unlink.
    std::memcpy (pathBeingWritten, path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removePartialFileAndExit);
    // Past a file size limit writes fail (and are handled) instead of killing the process.
    std::signal (SIGXFSZ, SIG_IGN);
}

// Restores default handling and clears the path, so a signal arriving after the write cannot
// delete the finished file; SIGXFSZ stays ignored.
void stopWatching()
{
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, SIG_DFL);
    pathBeingWritten[0] = '\0';
}

// Lists factory names first, then user preset file names, the same sources and order that
// loadPreset searches.
void listPresets()
{
    for (const auto& preset : Presets::factory)
        printLine (stdout, preset.name);
    for (const auto& file : Presets::userPresets())
        printLine (stdout, file.getFileNameWithoutExtension());
}

void listParams (RudikoProcessor& processor)
{
    // paddedRight only pads, so an ID or default longer than its column pushes the rest of the row
    // to the right instead of being cut.
    printLine (stdout, juce::String ("ID").paddedRight (' ', 15) + juce::String ("NAME").paddedRight (' ', 17) + juce::String ("DEFAULT").paddedRight (' ', 11) + "RANGE OR CHOICES");

    for (const char* id : ParamId::all)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        juce::String range, fallback;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            range = choice->choices.joinIntoString (" | ");
            // The normalised default is converted back to an index and rounded, giving the choice
            // text that is on by default.
            fallback = choice->choices[juce::roundToInt (parameter->convertFrom0to1 (parameter->getDefaultValue()))];
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            range = "off | on";
            fallback = parameter->getDefaultValue() > 0.5f ? "on" : "off";
        }
        else
        {
            const auto& r = parameter->getNormalisableRange();
            range = formatNumber (r.start) + " to " + formatNumber (r.end);
            fallback = formatNumber (parameter->convertFrom0to1 (parameter->getDefaultValue()));
        }

        printLine (stdout, juce::String (id).paddedRight (' ', 15) + parameter->getName (16).paddedRight (' ', 17) + fallback.paddedRight (' ', 11) + range);
    }
}

// Progress on stderr, only once a render has taken long enough to be worth watching.
class ProgressLine
{
public:
    // Stays silent for the first 500 ms after construction. On a terminal it rewrites one line
    // with "\r" each time the percentage changes. Otherwise it prints a line whenever the
    // percentage enters a new quarter: lastPercent starts at -1, and -1 / 25 is 0, so 0% prints
    // nothing, and a first call at 26% prints "Rendering 26%" because 26 / 25 is 1.
    void operator() (double fraction)
    {
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - startMs;
        if (elapsed < 500.0)
            return;

        const int percent = juce::roundToInt (fraction * 100.0);
        if (interactive)
        {
            if (percent != lastPercent)
                std::fprintf (stderr, "\rRendering %3d%%", percent);
        }
        else if (percent / 25 != lastPercent / 25)
        {
            std::fprintf (stderr, "Rendering %d%%\n", percent);
        }
        std::fflush (stderr);
        shown = true;
        lastPercent = percent;
    }

    // Ends the line that "\r" was rewriting, so any later message starts on a fresh line.
    void finish()
    {
        if (shown && interactive)
            std::fputs ("\n", stderr);
    }

private:
    // Time is measured from the moment run creates the object, just before the write starts.
    double startMs = juce::Time::getMillisecondCounterHiRes();
    bool interactive = isatty (fileno (stderr)) != 0;
    bool shown = false;
    int lastPercent = -1;
};

// Help is answered right after parsing. The numbers and the output path are checked before the
// JUCE runtime and the processor exist, so usage errors cost no set-up. The preset, sample and
// settings are applied only after the listings have had their chance to exit.
int run (const std::vector<juce::String>& args)
{
    auto fail = [] (const Outcome& outcome)
    {
        printLine (stderr, juce::String (toolName) + ": " + outcome.error);
        return outcome.code;
    };

    Options options;
    if (auto parsed = parseArguments (args, options); parsed.failed())
        return fail (parsed);

    if (options.help)
    {
        std::fputs (usageText, stdout);
        return 0;
    }

    std::optional<double> bpm, rate;
    std::optional<juce::File> target;
    int midiNote = MidiExport::defaultNote;
    // The initializer list evaluates all four checks before the loop, so each one runs; the first
    // failure in this order is the one reported.
    for (const auto& outcome : { readNumberOption (options.bpm, "--bpm", minBpm, maxBpm, bpm),
                                 readRateOption (options.rate, rate),
                                 readNoteOption (options.midiNote, midiNote),
                                 checkOutput (options, target) })
        if (outcome.failed())
            return fail (outcome);

    // The processor's timers and parameter tree want a message manager; no window is created.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    auto processor = std::make_unique<RudikoProcessor>();

    // The listings need the processor's parameters, so they come after set-up; both can be printed
    // in one run, and nothing is rendered.
    if (options.listPresets || options.listParams)
    {
        if (options.listPresets)
            listPresets();
        if (options.listParams)
            listParams (*processor);
        return 0;
    }

    if (auto outcome = loadPreset (*processor, options); outcome.failed())
        return fail (outcome);
    if (auto outcome = loadSample (*processor, options); outcome.failed())
        return fail (outcome);
    for (const auto& [id, value] : options.assignments)
        if (auto outcome = applyAssignment (*processor, id, value); outcome.failed())
            return fail (outcome);

    // Without --bpm the processor's own hostTempo value is left as it is.
    if (bpm)
        processor->hostTempo.store (static_cast<float> (*bpm));
    // The sample rate defaults to 48000 Hz, with a block size of 512.
    processor->prepareToPlay (rate.value_or (48000.0), 512);

    juce::String writeError;
    // Only the last status message is kept; it replaces failedMessage in the final error.
    const auto onStatus = [&writeError] (const juce::String& message)
    {
        writeError = message;
    };
    ProgressLine progress;
    const auto onProgress = [&progress] (double fraction)
    {
        progress (fraction);
    };

    const bool midi = options.midi.has_value();
    const juce::String failedMessage = midi ? MidiExport::writeFailedMessage : OfflineRender::writeFailedMessage;

    // Without a path, the next free numbered name in the renders folder.
    const bool numbered = !target;
    // numbered is fixed before this lookup, so when no library name can be found the error names
    // the Renders folder rather than a path.
    if (!target)
        if (const auto next = OfflineRender::libraryTarget (*processor, midi ? ".mid" : ".wav"); next != juce::File())
            target = next;

    juce::File written;
    if (target)
    {
        // Records the file's state before writing, so that on failure a file that existed before
        // is deleted only if the write changed its time or size. A write that fails before
        // touching the file leaves the original in place.
        const bool existed = target->exists();
        const auto oldTime = target->getLastModificationTime();
        const auto oldSize = target->getSize();
        // The handlers are installed before the write starts, so a Ctrl-C during the render
        // removes the partial file.
        watchForInterruption (*target);
        const bool ok = midi ? MidiExport::writeToFile (*processor, *target, midiNote, options.force, onStatus)
                             : OfflineRender::renderToFile (*processor, *target, onStatus, onProgress);
        if (ok)
            written = *target;
        else if (!existed || target->getLastModificationTime() != oldTime || target->getSize() != oldSize)
            target->deleteFile(); // no half-written file stays behind
        stopWatching();
    }
    else
    {
        onStatus (failedMessage);
    }
    progress.finish();

    // An empty written file means no write succeeded; this is the only path that exits with 1.
    if (written == juce::File())
    {
        const juce::String where = numbered ? juce::String ("the Renders folder") : target->getFullPathName();
        return fail (Outcome::fail ((writeError.isNotEmpty() ? writeError : failedMessage) + ": " + where, exitFailure));
    }

    // On success only the file's path goes to stdout, so a script can capture it.
    printLine (stdout, written.getFullPathName());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // argv[0] is skipped, and each argument is read as UTF-8.
    std::vector<juce::String> args;
    for (int i = 1; i < argc; ++i)
        args.push_back (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
