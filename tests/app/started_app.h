#pragma once

// The real application started as the programs start it, for tests and tools that
// need its services and module database but no window: the null driver first, a
// main window that shows nothing.

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/IMVAppManaged.h"
#include "app/MorvalentApp.h"
#include "engine/IO_None.h"

/// A main window that shows nothing and answers no dialog.
class QuietWindow : public IMVAppManaged
{
public:
    void* MainWindowhandle() override { return nullptr; }
    vorn::api::IDialogHost* getCurrentDialogHost() override { return nullptr; }
    void UpdateUndoMenus(bool, bool, std::wstring, std::wstring) override {}
    void DeferredMessageBox(const wchar_t*, int) override {}
    void AppPropertyChanged(const std::wstring&) override {}
    void AttachContainerModel(CContainer*) override {}
    void CloseAllViews() override {}
    void ReloadAllViews() override {}
    void OpenView(CContainer*, int) override {}
};

/// What start-up prints (the module scan's progress): kept on standard output or dropped.
enum class StartOutput { Shown, Dropped };

/// Runs InitInstance on the application with the null driver and the window, headless (message
/// boxes are printed). Returns the driver, which the application owns.
inline IO_None* startApplication(MorvalentApp& app, IMVAppManaged& window, StartOutput output = StartOutput::Dropped)
{
    auto driver = std::make_unique<IO_None>();
    IO_None* none = driver.get();
    app.addAudioDriver(std::move(driver));
    app.setWindow(&window);
    app.headless = true;
    std::stringstream dropped;
    std::streambuf* shown = output == StartOutput::Dropped ? std::cout.rdbuf(dropped.rdbuf()) : nullptr;
    app.InitInstance();
    if (shown != nullptr)
        std::cout.rdbuf(shown);
    return none;
}

/// Stops the engine, closes the views and ends the application started above.
inline void stopApplication(MorvalentApp& app)
{
    app.OnRunStop();
    app.CloseAllViews();
    app.ExitInstance();
}
