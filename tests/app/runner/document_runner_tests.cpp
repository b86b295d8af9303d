// Opens a project document in a headless application, plays it through the
// null driver, and saves it. Usage (see tests/README.md):
//
//   document_runner_tests DOCUMENT [--seconds S] [--save OUT]...
//
// It prints what the headless application prints, then "played <seconds>" and
// one "saved <path>" line per save. Exit status: 0 done; 1 bad arguments; 2 the
// document did not open (nothing written); 3 the engine did not run; 4 a save
// failed (the old file kept).

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MorvalentApp.h"
#include "app/started_app.h"
#include "document/MorvalentDoc.h"
#include "engine/IO_None.h"
#include "export/InstallProgramServices.h"
#include "foundation/BundleInfo.h"
#include "foundation/TimerManager.h"
#include "foundation/conversion.h"

namespace
{
constexpr int kPumpMs = 16;

struct Options
{
    std::string document;
    double seconds = 2.0;
    std::vector<std::string> saves;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc)
        {
            const char* text = argv[++i];
            const char* end = text + std::strlen(text);
            const auto [rest, error] = std::from_chars(text, end, options.seconds);
            if (error != std::errc{} || rest != end || !(options.seconds > 0.0))
                return false;
        }
        else if (argument == "--save" && i + 1 < argc)
            options.saves.emplace_back(argv[++i]);
        else if (!argument.empty() && argument[0] != '-' && options.document.empty())
            options.document = argument;
        else
            return false;
    }
    return !options.document.empty();
}

// The home folder is looked up in the password database before HOME: point that lookup at HOME too, so a
// run never touches the real home.
std::optional<std::string> homeFromEnvironment()
{
    const char* home = std::getenv("HOME");
    return home ? std::optional<std::string>(home) : std::nullopt;
}

void pump()
{
    TimerManager::Instance().Pump(kPumpMs);
    vorn::TimerManager::instance().pump(kPumpMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPumpMs));
}

int run(const Options& options)
{
    MorvalentApp app;
    QuietWindow window;
    IO_None* none = startApplication(app, window, StartOutput::Shown);

    const auto finish = [&app](int status) {
        stopApplication(app);
        return status;
    };

    if (!app.OpenDocumentFile(Utf8ToWstring(options.document).c_str()))
        return finish(2);

    app.OnRunPlay();
    if (!app.SynthRunning())
    {
        std::cout << "engine did not run" << std::endl;
        return finish(3);
    }
    const auto rate = static_cast<double>(CMorvalentAppBase::usableSampleRate(app.GetSampleRate()));
    const auto played = [&] { return static_cast<double>(none->samplesRendered()) / rate; };
    while (app.SynthRunning() && played() < options.seconds)
        pump();
    app.OnRunStop();
    // The engine's last messages ("done" among them).
    app.OnTimer();
    std::cout << "played " << played() << std::endl;

    for (const std::string& out : options.saves)
    {
        app.SaveDocumentAs(Utf8ToWstring(out));
        MorvalentDoc* doc = app.Document();
        if (!doc || !doc->lastError().empty())
            return finish(4);
        std::cout << "saved " << out << std::endl;
    }
    return finish(0);
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
    {
        std::fputs("usage: document_runner_tests DOCUMENT [--seconds S] [--save OUT]...\n", stderr);
        return 1;
    }
    BundleInfo::setPasswordHomeLookup(&homeFromEnvironment);
    // What both programs install before their application starts.
    installProgramServices();
    return run(options);
}
