#pragma once

// A whole application in a temporary home: MorvalentApp with the null driver
// first, a test window that records what the application asks of it (its
// dialog host answers from a script), and project documents written from a
// few lines of module XML.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/IMVAppManaged.h"
#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "engine/IO_None.h"
#include "foundation/Notifier.h"
#include "foundation/home_sandbox.h"
#include "recording_dialog_host.h"

/// The main window: keeps every call in order (the names are literals, so views of them last).
class TestWindow : public IMVAppManaged
{
public:
    void* MainWindowhandle() override { return nullptr; }
    vorn::api::IDialogHost* getCurrentDialogHost() override
    {
        calls.push_back("getCurrentDialogHost");
        return &host;
    }
    void UpdateUndoMenus(bool, bool, std::wstring, std::wstring) override { calls.push_back("UpdateUndoMenus"); }
    void DeferredMessageBox(const wchar_t* text, int) override
    {
        calls.push_back("DeferredMessageBox");
        deferred.emplace_back(text);
    }
    void AppPropertyChanged(const std::wstring& name) override
    {
        calls.push_back("AppPropertyChanged");
        properties.push_back(name);
    }
    void AttachContainerModel(CContainer*) override { calls.push_back("AttachContainerModel"); }
    void CloseAllViews() override { calls.push_back("CloseAllViews"); }
    void ReloadAllViews() override { calls.push_back("ReloadAllViews"); }
    void CloseTornOutWindows() override { calls.push_back("CloseTornOutWindows"); }
    void OpenView(CContainer* container, int viewType) override
    {
        calls.push_back("OpenView");
        views.emplace_back(container, viewType);
    }

    std::vector<std::string_view> calls;
    std::vector<std::wstring> deferred;
    std::vector<std::wstring> properties;
    std::vector<std::pair<CContainer*, int>> views;
    RecordingDialogHost host;
};

/// The application with its inner state in reach of the tests.
class TestApp : public MorvalentApp
{
public:
    using CMorvalentAppBase::cpuAverage;
    using CMorvalentAppBase::cpuMedian;
    using CMorvalentAppBase::cpuPeak;
    using CMorvalentAppBase::cpuScale;
    using CMorvalentAppBase::dspInvalid;
    using CMorvalentAppBase::exportEnginePatch;
    using CMorvalentAppBase::writeEnginePatch;
    using CMorvalentAppBase::highlightedModules;
    using CMorvalentAppBase::inTimer;
    using CMorvalentAppBase::liveModuleUpdatePending;
    using CMorvalentAppBase::onWatchdog;
    using CMorvalentAppBase::renderRunning;
    using CMorvalentAppBase::watchdogCountdown;

    void ClearHistory() override
    {
        ++historyCleared;
        MorvalentApp::ClearHistory();
    }
    bool OnTimer() override
    {
        ++ticks;
        return MorvalentApp::OnTimer();
    }
    int historyCleared = 0;
    int ticks = 0;
};

/// Records every code a notifier sends.
struct CodeLog : Notifiable
{
    std::vector<int> codes;
    void OnNotify(Notifier* sender, int32_t code, void*) override
    {
        codes.push_back(code);
        if (code == Notifier::GoingAwayCode)
            sender->UnRegisterObserver(this);
    }
};

class AppTest : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app = std::make_unique<TestApp>();
        auto driver = std::make_unique<IO_None>();
        none = driver.get();
        app->addAudioDriver(std::move(driver));
        app->setWindow(&window);
    }

    void TearDown() override
    {
        if (app)
        {
            app->OnRunStop();
            if (started)
                app->ExitInstance();
            app.reset();
        }
        HomeSandbox::TearDown();
    }

    /// InitInstance, with what it printed in `startOutput`.
    void start()
    {
        testing::internal::CaptureStdout();
        app->InitInstance();
        startOutput = testing::internal::GetCapturedStdout();
        started = true;
    }

    /// A project file under the sandbox holding the modules and lines (the XML of their elements).
    std::filesystem::path writeDocument(const std::string& name, const std::string& modules,
                                        const std::string& lines = "")
    {
        const std::filesystem::path file = root / "songs" / name;
        writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">\n"
                        "<master_container type=\"Container\" handle=\"7\"><modules>" +
                            modules + "</modules><lines>" + lines + "</lines></master_container></Document>\n");
        return file;
    }

    /// An oscillator at (x, y) in the structure view.
    static std::string oscillator(int handle, int x = 0, int y = 0)
    {
        return "<module type=\"Oscillator\" handle=\"" + std::to_string(handle) + "\"><structRect l=\"" +
               std::to_string(x) + "\" r=\"" + std::to_string(x + 60) + "\" t=\"" + std::to_string(y) + "\" b=\"" +
               std::to_string(y + 40) + "\"/></module>";
    }
    /// A wire from one oscillator's output to another's phase input.
    static std::string wire(int handle, int from, int to)
    {
        return "<line type=\"Line\" handle=\"" + std::to_string(handle) + "\" fMod=\"" + std::to_string(from) +
               "\" fPlg=\"3\" tMod=\"" + std::to_string(to) + "\" tPlg=\"5\"/>";
    }

    MorvalentDoc* open(const std::filesystem::path& file) { return app->OpenDocumentFile(file.wstring().c_str()); }

    std::unique_ptr<TestApp> app;
    IO_None* none = nullptr;
    TestWindow window;
    bool started = false;
    std::string startOutput;
};
