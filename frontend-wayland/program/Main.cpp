// The process entry of the Wayland program: the window, the application with its
// PipeWire and ALSA drivers, the document, the event loop, and the shut-down in the
// reverse order of construction.

#include "app/AudioOutputChoice.h"
#include "app/MorvalentApp.h"
#include "editor/EditorModules.h"
#include "engine/IO_None.h"
#include "export/InstallProgramServices.h"
#include "frontend-wayland/IO_PipeWire.h"
#include "frontend-wayland/MidiDriverAlsa.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/EventLoop.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandMainWindow.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include <memory>
#include <string>

int main(int argc, char** argv)
{
    using namespace vorn::wayland;
    ignoreBrokenPipes();
    Connection connection;
    if (!openDisplay(connection))
        return 1;
    LoopEnd end = LoopEnd::Stopped;
    {
        WaylandToplevel toplevel(connection);
        wireTextStack(toplevel);
        vorn::drawing::TextFormat textFormat = createDefaultTextFormat(toplevel.factory);
        toplevel.textFormat = textFormat.get();
        if (!createProgramWindow(toplevel))
            return 1;

        installProgramServices();
        linkEditorModules();
        auto application = std::make_unique<MorvalentApp>();
        application->addAudioDriver(std::make_unique<IO_None>());
        application->addAudioDriver(std::make_unique<IO_PipeWire>());
        application->setMidiDriver(std::make_unique<MidiDriverAlsa>());

        auto window = std::make_unique<WaylandMainWindow>(*application, toplevel, textFormat.get());
        application->setWindow(window.get());
        application->InitInstance();
        keepOfferedAudioOutput(*application, L"PipeWire:default");
        window->initBrowsers();

        const std::wstring document = documentArgument(argc, argv);
        if (!document.empty())
            window->openDocument(document);
        else
            application->OnFileNew2();
        application->OnRunPlay();

        installTerminationHandlers();
        end = toplevel.runEventLoop(tickPeriodMs, [&](int elapsed) {
            pumpTimers(toplevel.running, elapsed);
            // A termination ends the loop without a further application tick.
            if (terminationRequested())
                return;
            application->OnTimer();
            window->pumpDeferred();
        });

        application->OnRunStop();
        window->CloseAllViews();
        application->ExitInstance();
        // The application's own teardown must not reach the deleted window.
        application->setWindow(nullptr);
        window.reset();
        application.reset();
        toplevel.textFormat = nullptr;
        textFormat = {};
    }
    return statusAfterLoop(end);
}
