// Runs a serialised DSP patch through the engine runtime behind the null driver
// and prints every record the engine sends to the GUI, one a line:
//
//   <id> <handle> <payload length>[ <message-box type> <text>]
//
// then, when a build failed on a feedback loop, one line per wire of the loop:
//
//   feedback <reason> <module>:<pin> <module>:<pin>
//
// and "message <text>" for each message box the runtime asked the application
// to show. Usage (see tests/README.md):
//
//   patch_runner_tests PATCH.xml [--seconds S] [--paced] [--rate HZ] [--driver none|pipewire|juce] [--midi FILE]
//                     [--watch-audio-thread]
//
// With --midi the stream in FILE is replayed as MIDI input, and every message the
// engine sends out is printed as "midiout <ms> <hex bytes>". With --watch-audio-thread
// the last line says what the audio thread did that it must not: "audio-thread clean",
// or "audio-thread found" with the counts and the first such call's stack.

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <tinyxml.h>

#include "engine/FeedbackTrace.h"
#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/MvException.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/ReplayMidiDriver.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "foundation/conversion.h"
#include "frontend-wayland/IO_PipeWire.h"
#include "modules/BuiltInModules.h"
#include "sdk/InstallSdkServices.h"
#include "support/audio_thread_detector.h"
#ifdef MORVALENT_RUNNER_JUCE
#include <juce_events/juce_events.h>

#include "frontend-juce/drivers/IO_Juce.h"
#endif

namespace
{
struct Options
{
    std::string patchFile;
    double seconds = 10.0;
    bool paced = false;
    int rate = 44100;
    bool pipewire = false;
    bool juce = false;
    std::string midiFile;
    bool watchAudioThread = false;
};

void usage()
{
    std::fputs("usage: patch_runner_tests PATCH.xml [--seconds S] [--paced] [--rate HZ] [--driver none|pipewire|juce]\n"
               "                          [--midi FILE] [--watch-audio-thread]\n"
               "  --seconds S  stop after S seconds of audio (default 10)\n"
               "  --paced      keep pace with the wall clock (default: as fast as possible)\n"
               "  --rate HZ    sample rate (default 44100)\n"
               "  --driver D   none: no sound device (default); pipewire: the PipeWire daemon's default\n"
               "               output, which keeps its own pace; juce: JUCE's default output device\n"
               "  --midi FILE  replay the MIDI stream in FILE (lines of: ms hex-bytes...) as MIDI input\n"
               "               and print each message sent out as \"midiout <ms> <hex bytes>\"\n"
               "  --watch-audio-thread  report allocations, locks, opens, console output and sleeps\n"
               "               inside the driver's engine calls\n",
               stderr);
}

template <class T>
bool parseNumber(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, value);
    return error == std::errc{} && rest == end;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--paced")
            options.paced = true;
        else if (argument == "--watch-audio-thread")
            options.watchAudioThread = true;
        else if (argument == "--seconds" && i + 1 < argc)
        {
            if (!parseNumber(argv[++i], options.seconds) || !(options.seconds > 0.0))
                return false;
        }
        else if (argument == "--driver" && i + 1 < argc)
        {
            const std::string driver = argv[++i];
            if (driver != "none" && driver != "pipewire" && driver != "juce")
                return false;
            options.pipewire = driver == "pipewire";
            options.juce = driver == "juce";
#ifndef MORVALENT_RUNNER_JUCE
            if (options.juce)
                return false;
#endif
        }
        else if (argument == "--midi" && i + 1 < argc)
            options.midiFile = argv[++i];
        else if (argument == "--rate" && i + 1 < argc)
        {
            if (!parseNumber(argv[++i], options.rate) || options.rate < 1)
                return false;
        }
        else if (!argument.empty() && argument[0] != '-' && options.patchFile.empty())
            options.patchFile = argument;
        else
            return false;
    }
    return !options.patchFile.empty();
}

std::string idText(int32_t id)
{
    std::string text = WStringToUtf8(long_to_id(id));
    return text.empty() ? "?" : text;
}

void printRecord(const runtime_test::GuiRecord& record)
{
    if (record.id == engine_messages::consoleLine && record.payload.size() >= 8)
    {
        // Printed as the program prints it: the text on its own stream.
        int32_t stream = 0;
        int32_t characters = 0;
        std::memcpy(&stream, record.payload.data(), sizeof stream);
        std::memcpy(&characters, record.payload.data() + 4, sizeof characters);
        if (characters >= 0 && static_cast<size_t>(characters) * 4 + 8 <= record.payload.size())
        {
            std::wstring text(static_cast<size_t>(characters), L'\0');
            std::memcpy(text.data(), record.payload.data() + 8, text.size() * 4);
            std::fprintf(stream == 2 ? stderr : stdout, "%s\n", WStringToUtf8(text).c_str());
            std::fflush(stream == 2 ? stderr : stdout);
        }
        return;
    }
    std::string line = idText(record.id) + " " + std::to_string(record.handle) + " " +
                       std::to_string(record.payload.size());
    if (record.id == engine_messages::messageBox && record.payload.size() >= 8)
    {
        int32_t characters = 0;
        std::memcpy(&characters, record.payload.data(), sizeof characters);
        if (characters >= 0 && static_cast<size_t>(characters) * 4 + 8 <= record.payload.size())
        {
            std::wstring text(static_cast<size_t>(characters), L'\0');
            std::memcpy(text.data(), record.payload.data() + 4, text.size() * 4);
            int32_t type = 0;
            std::memcpy(&type, record.payload.data() + 4 + text.size() * 4, sizeof type);
            // Appended piece by piece: GCC 12's Release optimiser misreads the chained sum.
            line += ' ';
            line += std::to_string(type);
            line += ' ';
            line += WStringToUtf8(text);
        }
    }
    std::puts(line.c_str());
    std::fflush(stdout);
}

void printMidiOut(runtime_test::ReplayMidiDriver& midi)
{
    for (const auto& event : midi.takeSent())
    {
        std::string line = "midiout " + std::to_string(event.ms);
        for (uint8_t byte : event.bytes)
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", byte);
            line += hex;
        }
        std::puts(line.c_str());
    }
    std::fflush(stdout);
}

void printTrace(const FeedbackTrace& trace)
{
    for (const auto& [from, to] : trace.lines)
        std::printf("feedback %d %d:%d %d:%d\n", trace.reason, from.moduleHandle, from.pinIndex, to.moduleHandle,
                    to.pinIndex);
    std::fflush(stdout);
}

// The runtime, ended once a number of samples has been rendered.
class BoundedRuntime : public SynthRuntime_editor
{
public:
    BoundedRuntime(IRuntimeApplication* application, int64_t limit) : SynthRuntime_editor(application), limit_(limit) {}

    void process(int count, const float** inputs, float** outputs, int inputCount, int outputCount) noexcept override
    {
        SynthRuntime_editor::process(count, inputs, outputs, inputCount, outputCount);
        rendered_.fetch_add(count, std::memory_order_relaxed);
    }
    bool isProcessingComplete() override
    {
        return SynthRuntime_editor::isProcessingComplete() || rendered_.load(std::memory_order_relaxed) >= limit_;
    }
private:
    const int64_t limit_;
    std::atomic<int64_t> rendered_{0};
};
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
    {
        usage();
        return 1;
    }
    std::ifstream file(options.patchFile, std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot open: %s\n", options.patchFile.c_str(), std::strerror(errno));
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    auto patch = runtime_test::parsePatch(text.str());
    if (!patch)
        return 1;

    std::unique_ptr<runtime_test::ReplayMidiDriver> midi;
    if (!options.midiFile.empty())
    {
        std::string error;
        auto stream = runtime_test::ReplayMidiDriver::loadStream(options.midiFile, error);
        if (!stream)
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        midi = std::make_unique<runtime_test::ReplayMidiDriver>(std::move(*stream));
    }

    installSdkServices();
    linkBuiltInModules();
    runtime_test::registerRuntimeTestModules();

    runtime_test::FakeApplication application;
    application.midi = midi.get();
    bool done = false;
    size_t shown = 0;
    // Message boxes the runtime asked for, in the order they came before the records that follow them.
    auto printMessages = [&] {
        const auto messages = application.deferredMessages();
        for (; shown < messages.size(); ++shown)
            std::printf("message %s\n", WStringToUtf8(messages[shown]).c_str());
        std::fflush(stdout);
    };
    application.onRecord = [&](const runtime_test::GuiRecord& record) {
        printMessages();
        if (midi)
            printMidiOut(*midi);
        printRecord(record);
        if (record.id == engine_messages::done)
            done = true;
    };
    const auto limit = static_cast<int64_t>(options.seconds * options.rate);
    BoundedRuntime runtime(&application, limit);
    application.setRuntime(&runtime);

    IO_None none;
    IO_PipeWire pipewire;
    IO_base* chosen = options.pipewire ? static_cast<IO_base*>(&pipewire) : &none;
#ifdef MORVALENT_RUNNER_JUCE
    // JUCE's device layer wants its message manager, as in the application.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<IO_Juce> juceDriver;
    if (options.juce)
    {
        juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juceDriver = std::make_unique<IO_Juce>();
        chosen = juceDriver.get();
    }
#endif
    IO_base& driver = *chosen;
    driver.MakeDriverList();
    driver.setSampleRate(options.rate);
    driver.setRealTime(options.paced || options.pipewire || options.juce);
    // As the application does at start-up.
    driver.setLatency_ms(100);

    // The driver opens output channels only for a patch that plays into "Sound Out", as in the editor.
    int timing = 0;
    if (text.str().find("Type=\"Sound Out\"") != std::string::npos)
        timing |= SynthRuntime_editor::timingSoundOut;
    if (text.str().find("Type=\"Sound In\"") != std::string::npos)
        timing |= SynthRuntime_editor::timingSoundIn;

    runtime.setPendingPatch(std::move(patch));
    runtime.Init(&driver, driver.descriptions().front()->getUniqueID(), timing, LatencyNone);
    bool started = false;
    try
    {
        started = runtime.prepareToPlay();
    }
    catch (const FeedbackTrace& trace)
    {
        printTrace(trace);
        return 2;
    }
    catch (const MvException& error)
    {
        std::printf("error %d %s\n", error.code, WStringToUtf8(error.message).c_str());
        return 2;
    }
    if (!started)
    {
        printMessages();
        return 2;
    }

    audio_thread_detector::reset();
    runtime.StartBackgroundProcessing();
    const auto tick = std::chrono::milliseconds(options.paced ? 16 : 1);
    while (!done)
    {
        runtime.serviceQueues();
        printMessages();
        std::this_thread::sleep_for(tick);
    }
    printMessages();
    if (midi)
        printMidiOut(*midi);
    // A cycle the sound server ran without us is a gap in what it played: a test tells it from a fault.
    if (options.pipewire)
        std::printf("pipewire missed-cycles %llu\n", static_cast<unsigned long long>(pipewire.missedCycles()));
    if (runtime.buildFailed())
        printTrace(runtime.feedbackTrace());
    runtime.OnSynthThreadExit();
    if (options.watchAudioThread)
    {
        if (audio_thread_detector::findings().total() == 0)
            std::puts("audio-thread clean");
        else
            std::printf("audio-thread found %s", audio_thread_detector::describe().c_str());
        std::fflush(stdout);
    }
    return 0;
}
