// Starts the standalone app as a user would, on the X display the suite runs under (xvfb-run,
// with no audio device), waits for its window, captures it and looks for the editor's colours,
// then stops the app. Needs no window manager: top-level windows are children of the root.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After the test framework: Xlib's macros (None, Bool, Status) would clash with its names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

extern char** environ;

namespace
{
// Colours the window must show, as shares of the editor's 1240 x 750 canvas. The background is
// the palette's bg, the section frames its stroke colour. The shares are lower bounds that the
// current editor clears with room; raise them as its look settles.
struct ExpectedColour
{
    const char* what;
    std::uint32_t rgb;
    int tolerance; // per channel
    double minShare;
};

constexpr ExpectedColour expectedColours[] = {
    { "background (bg)", 0x05060b, 2, 0.005 },
    { "section frame (stroke)", 0x1c2542, 1, 0.001 },
};

constexpr int canvasWidth = 1240, canvasHeight = 750;
// The standalone window adds its title bar and a thin border around the editor.
constexpr int maxFrameWidth = 16, maxFrameHeight = 64;

constexpr auto startDeadline = std::chrono::seconds (60);
constexpr auto paintDeadline = std::chrono::seconds (30);
constexpr auto pollInterval = std::chrono::milliseconds (100);

struct Capture
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB, row by row

    int count (std::uint32_t colour, int tolerance) const
    {
        int n = 0;
        for (const auto c : rgb)
        {
            bool near = true;
            for (int shift : { 0, 8, 16 })
                near = near && std::abs ((int) ((c >> shift) & 0xff) - (int) ((colour >> shift) & 0xff)) <= tolerance;
            n += near ? 1 : 0;
        }
        return n;
    }

    // Most frequent colour's share and the number of distinct colours.
    std::pair<double, size_t> spread() const
    {
        std::map<std::uint32_t, int> counts;
        for (const auto c : rgb)
            ++counts[c];
        int most = 0;
        for (const auto& [colour, n] : counts)
            most = std::max (most, n);
        return { rgb.empty() ? 1.0 : (double) most / (double) rgb.size(), counts.size() };
    }

    // Binary PPM, for a look at a failure.
    void write (const std::string& path) const
    {
        std::ofstream out (path, std::ios::binary);
        out << "P6\n"
            << width << " " << height << "\n255\n";
        for (const auto c : rgb)
        {
            const char bytes[] = { (char) ((c >> 16) & 0xff), (char) ((c >> 8) & 0xff), (char) (c & 0xff) };
            out.write (bytes, 3);
        }
    }
};

int ignoreXErrors (Display*, XErrorEvent*) { return 0; } // windows may vanish while we look

// A scratch folder for the app's HOME, made atomically and removed afterwards.
struct ScratchFolder
{
    std::string path;

    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rudiko-app-XXXXXX").string();
        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all (path, ignored);
    }
};

// The app as a child process; stopped when this goes.
class RunningApp
{
public:
    RunningApp (const std::string& program, const std::string& home)
    {
        std::vector<std::string> env{ "HOME=" + home };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind ("HOME=", 0) != 0)
                env.emplace_back (*e);

        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        std::string arg0 = program;
        char* argv[] = { arg0.data(), nullptr };
        if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid = -1;
    }

    ~RunningApp() { stop(); }

    pid_t id() const { return pid; }

    // The exit status if the app has ended by now.
    std::optional<int> ended()
    {
        if (pid <= 0)
            return -1;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return status;
        }
        return std::nullopt;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        for (int i = 0; i < 100; ++i)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
            {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for (pollInterval);
        }
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
};

std::optional<long> windowPid (Display* display, Window window)
{
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> result;
    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
        && data != nullptr && format == 32 && items == 1)
        result = *reinterpret_cast<long*> (data);
    if (data != nullptr)
        XFree (data);
    return result;
}

// The app's mapped top-level window: named "Rudiko" and, where the window says, of our process.
std::optional<Window> findAppWindow (Display* display, pid_t pid)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        // The framework writes the title as UTF-8, which XFetchName does not return.
        XTextProperty title{};
        const bool named = XGetWMName (display, children[i], &title) != 0 && title.value != nullptr
                           && std::string (reinterpret_cast<const char*> (title.value), title.nitems) == "Rudiko";
        if (title.value != nullptr)
            XFree (title.value);
        const auto owner = windowPid (display, children[i]);
        if (named && (!owner || *owner == pid))
            found = children[i];
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

std::optional<Capture> capture (Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return std::nullopt;
    XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;

    // Channel positions from the visual's masks (TrueColor on Xvfb's 24-bit screen).
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return (std::uint32_t) (((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
    };

    Capture result;
    result.width = attributes.width;
    result.height = attributes.height;
    result.rgb.reserve ((size_t) (result.width * result.height));
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
        {
            const unsigned long p = XGetPixel (image, x, y);
            result.rgb.push_back ((channel (p, image->red_mask) << 16) | (channel (p, image->green_mask) << 8) | channel (p, image->blue_mask));
        }
    XDestroyImage (image);
    return result;
}

// Empty when the capture shows the editor; otherwise what is missing.
std::string whatIsMissing (const Capture& c)
{
    const auto [topShare, distinct] = c.spread();
    if (topShare > 0.99 || distinct < 8)
        return "the window is blank (" + std::to_string (distinct) + " colours)";
    for (const auto& expected : expectedColours)
    {
        const double share = (double) c.count (expected.rgb, expected.tolerance) / (double) (canvasWidth * canvasHeight);
        if (share < expected.minShare)
            return std::string (expected.what) + " covers " + std::to_string (share) + " of the canvas, expected at least " + std::to_string (expected.minShare);
    }
    return {};
}

TEST (StandaloneApp, StartsWithoutAudioDeviceAndShowsTheEditor)
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    ASSERT_NE (display, nullptr) << "no X display: run the suite under xvfb-run (scripts/test.sh does)";
    XSetErrorHandler (ignoreXErrors);
    const int screen = DefaultScreen (display.get());
    ASSERT_TRUE (DisplayWidth (display.get(), screen) >= canvasWidth + maxFrameWidth
                 && DisplayHeight (display.get(), screen) >= canvasHeight + maxFrameHeight
                 && DefaultDepth (display.get(), screen) >= 24)
        << "the test display must hold the whole window in true colour; scripts/test.sh runs "
           "xvfb-run -s \"-screen 0 1600x1000x24\"";

    ScratchFolder home;
    ASSERT_FALSE (home.path.empty());
    RunningApp app (RUDIKO_STANDALONE_APP, home.path);
    ASSERT_GT (app.id(), 0) << "couldn't start " << RUDIKO_STANDALONE_APP;

    std::optional<Window> window;
    for (auto start = std::chrono::steady_clock::now(); !window && std::chrono::steady_clock::now() - start < startDeadline;)
    {
        if (const auto status = app.ended())
            FAIL() << "the app ended before showing a window, status " << *status;
        window = findAppWindow (display.get(), app.id());
        if (!window)
            std::this_thread::sleep_for (pollInterval);
    }
    ASSERT_TRUE (window.has_value()) << "no window named Rudiko appeared";

    XWindowAttributes attributes{};
    ASSERT_NE (XGetWindowAttributes (display.get(), *window, &attributes), 0);
    EXPECT_GE (attributes.width, canvasWidth);
    EXPECT_LE (attributes.width, canvasWidth + maxFrameWidth);
    EXPECT_GE (attributes.height, canvasHeight);
    EXPECT_LE (attributes.height, canvasHeight + maxFrameHeight);

    // The first frames may still be unpainted; look again until the editor is there.
    std::optional<Capture> shot;
    std::string missing = "nothing captured";
    for (auto start = std::chrono::steady_clock::now(); !missing.empty() && std::chrono::steady_clock::now() - start < paintDeadline;)
    {
        // Other tests may open windows on the same display; ours goes on top before each look.
        XRaiseWindow (display.get(), *window);
        XSync (display.get(), False);
        std::this_thread::sleep_for (pollInterval);
        shot = capture (display.get(), *window);
        if (shot)
            missing = whatIsMissing (*shot);
    }
    if (!missing.empty() && shot)
        shot->write (std::string (RUDIKO_TEST_OUTPUT) + "/standalone-capture.ppm");
    EXPECT_EQ (missing, "") << "capture written to " << RUDIKO_TEST_OUTPUT << "/standalone-capture.ppm";

    EXPECT_FALSE (app.ended().has_value()) << "the app ended while its window was shown";
    app.stop();
}
} // namespace
