/*
 * Starts, closes and shuts down the application. Start-up reads the settings, lets the base class
 * set up its folder table and timer, fills in empty folder settings and copies them into the
 * table, and only then loads the module database. Saving goes the other way: the table's folders
 * return to the settings before they are written. Closing and exit both empty the document member
 * before the document is destroyed.
 */
#include "app/MorvalentApp.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <tinyxml2.h>

#include "app/FileNames.h"
#include "document/CContainer.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "engine/IO_base.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/SafeMessagebox.h"
#include "foundation/conversion.h"
#include "modules/BuiltInModules.h"
#include "resources/HomeDir.h"
#include "sdk/InstallSdkServices.h"

namespace fs = std::filesystem;

MorvalentApp* theApp = nullptr;

namespace
{
constexpr size_t maxRecentFiles = 10;
constexpr int kShowNothing = 11;
constexpr int kDocumentClosed = 13;

void showThroughApplication(void* context, const wchar_t* text, const wchar_t* caption, int style)
{
    static_cast<MorvalentApp*>(context)->showLowerLayerMessage(text, caption, style);
}
} // namespace

MorvalentApp::MorvalentApp()
{
    theApp = this;
    setMessageBoxSink(&showThroughApplication, this);
}

void MorvalentApp::showLowerLayerMessage(const wchar_t* text, const wchar_t* caption, int style)
{
    // `guiThread_` is the thread that constructed the application. The deferred path takes no
    // caption, so the caption is dropped there.
    if (std::this_thread::get_id() == guiThread_)
        MvMessageBox(text, caption ? caption : L"", style);
    else
        DeferredMessageBox(text, style);
}

MorvalentApp::~MorvalentApp()
{
    setMessageBoxSink(nullptr);
    // Cleared only if it still points here, so that another application object made since keeps
    // its place.
    if (theApp == this)
        theApp = nullptr;
}

void MorvalentApp::SaveSettings()
{
    settings.AudioPath = getFolderInfo(L"wav")->folder;
    settings.MidiPath = getFolderInfo(L"mid")->folder;
    settings.ModulePath = getFolderInfo(L"mvm")->folder;
    std::vector<std::wstring>& recent = settings.RecentFiles;
    // The newest entries are at the end: of 13 files the first 3 are erased and the last 10 stay.
    if (recent.size() > maxRecentFiles)
        recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(maxRecentFiles));
    writeSettingsFile(getSettingFilePath(), settings);
}

bool MorvalentApp::InitInstance()
{
    // Read before the base class starts, so its set-up sees the stored settings.
    const bool fileRead = readSettingsFile(getSettingFilePath(), settings);
    if (fileRead)
        tidyRecentFiles(settings.RecentFiles);
    // The stored rate stays in the record; the build falls back to 44100 Hz when it is unusable.
    commandMgr.setUndoEnabled(settings.UndoEnabled);

    BundleInfo& bundle = BundleInfo::instance();
    if (bundle.getMvmFolder().empty())
        bundle.mvmFolder = pathText(widePath(GetHomeDir()) / "Contents" / "PlugIns") + L"/";

    CMorvalentAppBase::InitInstance();

    if (settings.AudioPath.empty())
    {
        const fs::path documents = bundle.getUserDocumentFolder();
        settings.AudioPath = pathText(documents);
        settings.MidiPath = pathText(documents / "midi");
    }
    if (settings.ModulePath.empty())
        settings.ModulePath = pathText(fs::path(getPlatformPluginsFolder()) / "Morvalent" / "modules");
    // A first start (no settings file) too: an empty row would send a recorder's file to the working folder.
    getFolderInfo(L"wav")->folder = settings.AudioPath;
    getFolderInfo(L"mid")->folder = settings.MidiPath;
    getFolderInfo(L"mvm")->folder = settings.ModulePath;
    SetGpuDisabled(settings.GpuDisabled);
    // The drivers get the usable value, while the stored setting stays as it was read.
    const int latency = usableBufferMs(settings.AudioDriverBufferSizeMs);
    for (const auto& driver : audioDrivers)
        driver->setLatency_ms(latency);

    // What the registry, the document layer and the engine cannot name themselves.
    installSdkServices();
    installDocumentServices();
    linkBuiltInModules();
    // Has to follow the folder rows and the service installation above, since a scan takes its
    // module and prefab folders from them.
    LoadOrScanModuleData();

    const fs::path staging = getLiveModuleUpdateStagingFolder();
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (fs::exists(staging, ec))
    {
        UpdateLiveModules();
        std::thread(&CMorvalentAppBase::MonitorFileSystem, staging).detach();
    }
    return true;
}

int MorvalentApp::ExitInstance()
{
    // Moving the pointer out makes the member null first, so code that runs during the document's
    // destruction does not find a half-destroyed document there.
    std::unique_ptr<MorvalentDoc> doc = std::move(document);
    doc.reset();
    onDocumentChanged();
    SaveSettings();
    CMorvalentAppBase::ExitInstance();
    return 0;
}

bool MorvalentApp::CloseDoc()
{
    OnRunStop();
    VO_Notify(kShowNothing, nullptr);
    const bool refused = CMorvalentAppBase::CloseDoc();
    // The document goes whatever the base class answered, which relies on closing never being
    // refused.
    std::unique_ptr<MorvalentDoc> doc = std::move(document);
    doc.reset();
    onDocumentChanged();
    // Sent once the document is gone, so observers find the member null.
    VO_Notify(kDocumentClosed, nullptr);
    return refused;
}
