// Start-up of the JUCE program with a module cache of 1,000 module kinds: from
// starting the process to the first paint of the centre view (the breadcrumb
// strip over the canvas, seen on the X screen), beside reading and parsing that
// cache alone and beside a bare JUCE program (this binary) opening a window of
// the same size and painting it once. Target: at most the bare window's time
// plus twice the cache read. The program runs under the test's temporary home, so it needs an
// X server without a window manager in $DISPLAY (the test rig's Xvfb); without
// one that benchmark reports an error and the parse still runs.

#include <benchmark/benchmark.h>

#include "registry/ModuleFactory_Editor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kKinds = 1000;
// The main window's size.
constexpr int kBareWidth = 1280;
constexpr int kBareHeight = 800;
constexpr const char* kBareWindowArgument = "--bare-juce-window";

/// A home folder holding the cache, as the program finds it; removed at exit.
struct BenchHome {
    fs::path folder;
    fs::path cache;

    BenchHome() {
        char pattern[] = "/tmp/morvalent-start-bench.XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made != nullptr ? made : "/tmp/morvalent-start-bench";
        cache = folder / ".local" / "share" / "Morvalent" / "Plugin-Cache-16.xml";
        fs::create_directories(cache.parent_path());
        writeCache();
    }
    ~BenchHome() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The form the cache writer gives a four-pin filter, under a thousand names.
    void writeCache() const {
        std::ofstream out(cache);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\" build_number=\"167\">\n"
               "    <PluginList>\n";
        for (int k = 0; k < kKinds; ++k) {
            const std::string name = "Bench Filter " + std::to_string(k);
            out << "        <Plugin id=\"" << name << "\" class=\"1\" name=\"" << name
                << "\" flags=\"4352\" category=\"Bench " << k % 20 << "\">\n"
                << "            <Audio>\n"
                   "                <Pin name=\"Signal\" datatype=\"float\" rate=\"audio\" linearInput=\"true\"/>\n"
                   "                <Pin name=\"Pitch\" datatype=\"float\" rate=\"audio\" default=\"0.5\"/>\n"
                   "                <Pin name=\"Output\" datatype=\"float\" rate=\"audio\" direction=\"out\"/>\n"
                   "                <Pin name=\"Freq Scale\" datatype=\"enum\" isMinimised=\"true\" "
                   "metadata=\"1 Volt/Octave, 1 Volt/kHz \"/>\n"
                   "            </Audio>\n"
                   "        </Plugin>\n";
        }
        out << "    </PluginList>\n    <Prefabs/>\n</Document>\n";
    }
};

BenchHome& home() {
    static BenchHome instance;
    return instance;
}

void BM_ReadModuleCache(benchmark::State& state) {
    const std::string data = (home().folder / ".local" / "share").string();
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    ModuleFactory_Editor& editor = ModuleFactory_Editor::Instance();
    for (auto _ : state) {
        if (!editor.LoadModuleData()) {
            state.SkipWithError("the module cache did not read");
            break;
        }
    }
    state.counters["kinds"] = kKinds;
}
BENCHMARK(BM_ReadModuleCache)->Unit(benchmark::kMillisecond);

/// The program's main window on the screen, found by the process id JUCE puts on it.
std::optional<std::pair<int, int>> windowOf(Display* display, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return std::nullopt;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0)
        return std::nullopt;
    std::optional<std::pair<int, int>> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &value) == Success &&
            value != nullptr && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<long*>(value)) == pid) {
            XWindowAttributes attributes{};
            int x = 0, y = 0;
            Window child = 0;
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child) != 0)
                found = std::make_pair(x, y);
        }
        if (value != nullptr)
            XFree(value);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

int greyAt(XImage* image, int x, int y) {
    const unsigned long pixel = XGetPixel(image, x, y);
    const int r = static_cast<int>((pixel >> 16) & 0xff), g = static_cast<int>((pixel >> 8) & 0xff),
              b = static_cast<int>(pixel & 0xff);
    return r == g && g == b ? r : -1;
}

/// The strip (sRGB 224 or 56) below the tab bar, and the canvas (172, or a grid line's 176) below it.
bool centrePainted(Display* display, std::pair<int, int> window) {
    constexpr int column = 640, rows = 400;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), window.first + column, window.second, 1, rows, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    bool painted = false;
    for (int y = 0; y < 130 && !painted; ++y) {
        const int strip = greyAt(image, 0, y);
        if (strip != 224 && strip != 56)
            continue;
        const int canvas = greyAt(image, 0, y + 52 + 200);
        painted = canvas == 172 || canvas == 176;
        break;
    }
    XDestroyImage(image);
    return painted;
}

// Windows come and go between listing and asking them; Xlib's default handler would exit.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

/// Starts `program` with `argument` (or none) under the bench home as the tests start programs, and
/// times it from the start to the painted centre; false when it did not get there.
bool timeStartToPaint(benchmark::State& state, Display* display, const char* program, const char* argument) {
    const std::string folder = home().folder.string();
    const char* arguments[] = {"bash", MORVALENT_START_SCRIPT, folder.c_str(), program, argument, nullptr};
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, "/bin/bash", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
        state.SkipWithError("the program did not start");
        return false;
    }
    bool painted = false;
    while (!painted && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        if (const auto window = windowOf(display, pid))
            painted = centrePainted(display, *window);
        if (!painted)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!painted)
        state.SkipWithError("the centre view was not painted within 60 s");
    return painted;
}

std::string benchProgram;  // this binary, which also is the bare window program

void startToPaint(benchmark::State& state, const char* program, const char* argument) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("no X server in DISPLAY: run it under the test rig's Xvfb");
        return;
    }
    XSetErrorHandler(ignoreXError);
    for (auto _ : state)
        if (!timeStartToPaint(state, display, program, argument))
            break;
    XCloseDisplay(display);
}

void BM_ProgramStartToFirstPaint(benchmark::State& state) {
    startToPaint(state, MORVALENT_PROGRAM, nullptr);
    state.counters["kinds"] = kKinds;
}
BENCHMARK(BM_ProgramStartToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The fair part of the start-up that is not the program's: JUCE and the X server opening a
// window of the main window's size and painting it once, started the same way. The program
// should take at most this plus twice the cache read.
void BM_BareJuceWindowStartToFirstPaint(benchmark::State& state) {
    startToPaint(state, benchProgram.c_str(), kBareWindowArgument);
}
BENCHMARK(BM_BareJuceWindowStartToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- the bare window program ----------------------------------------------------------

/// Paints once what the detector looks for: the strip's grey over the canvas grey.
class BareContent final : public juce::Component {
public:
    BareContent() {
        setOpaque(true);
        setSize(kBareWidth, kBareHeight);
    }
    void paint(juce::Graphics& g) override {
        g.fillAll(juce::Colour::greyLevel(172.0f / 255.0f));
        g.setColour(juce::Colour::greyLevel(224.0f / 255.0f));
        g.fillRect(0, 0, getWidth(), 26);
    }
};

class BareWindow final : public juce::DocumentWindow {
public:
    BareWindow() : DocumentWindow("Bare", juce::Colours::grey, juce::DocumentWindow::allButtons, true) {
        setUsingNativeTitleBar(true);
        setContentOwned(new BareContent, true);
        centreWithSize(kBareWidth, kBareHeight);
        setVisible(true);
    }
    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }
};

class BareApplication final : public juce::JUCEApplication {
public:
    const juce::String getApplicationName() override { return "Bare"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override { window = std::make_unique<BareWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<BareWindow> window;
};

juce::JUCEApplicationBase* makeBareApplication() { return new BareApplication; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kBareWindowArgument) == 0) {
        juce::JUCEApplicationBase::createInstance = &makeBareApplication;
        return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    }
    benchProgram = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
