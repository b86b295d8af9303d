/*
 * Holds the application's shared base: default settings, start-up and shut-down of the resource
 * folders, timer and runtime, the closing and renewing of documents, and the naming of files. Work
 * for the main window goes through `appManaged`, which may be null; that part of a call is then
 * skipped. ResolveFilename and ShortenFilename are counterparts: one turns a stored name into a
 * full path, the other shortens a full path for storing. Both try skin files first, the project
 * folder next and the extension's own folder last.
 */
#include "app/MorvalentAppBase.h"

#include <algorithm>
#include <filesystem>

#include <tinyxml.h>

#include "app/AppTimerHelper.h"
#include "app/FileNames.h"
#include "app/IMVAppManaged.h"
#include "app/VendorCode.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "engine/IO_base.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "resources/HomeDir.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kModuleListChanged = 66;
constexpr int kDisplayChanged = 6;
} // namespace

CMorvalentAppBase::CMorvalentAppBase() : runtime(this)
{
    settings.SnapEnabled = true;
    settings.UndoEnabled = true;
    settings.LoadLastFile = true;
    settings.ThemePreference = "SystemDefault";
    settings.DefaultLineStyle = "Straight";
    settings.SampleRate = 44100.0f;
    settings.AudioDriverBufferSizeMs = 100;
    settings.LatencyCompensation = 2;
    // Text in the serialised patch keeps its white space.
    TiXmlBase::SetCondenseWhiteSpace(false);
}

CMorvalentAppBase::~CMorvalentAppBase()
{
    // The timer goes first, so no tick reaches the object while it is being taken apart.
    timerHelper.reset();
    highlightedModules.clear();
    onWatchdog = nullptr;
}

bool CMorvalentAppBase::InitInstance()
{
    VornResourceManager* resources = VornResourceManager::Instance();
    resources->resourceFolders[VornResourceType::Image] = SkinMgr::Instance()->SkinFolder();
    // Must come before the getDefaultPath calls below, which read the folder table.
    refreshFolderLocations();
    // Taken from the filled table, so each kind searches its configured folder.
    resources->resourceFolders[VornResourceType::Midi] = getDefaultPath(L"mid");
    resources->resourceFolders[VornResourceType::Audio] = getDefaultPath(L"wav");
    resources->resourceFolders[VornResourceType::Instrument] = getDefaultPath(L"sf2");
    timerHelper = std::make_unique<AppTimerHelper>(this);
    timerHelper->StartTimer(AppTimerHelper::periodMs);
    return true;
}

void CMorvalentAppBase::ExitInstance()
{
    // A tick works on the runtime, so ticks have to end before the patches are freed.
    timerHelper.reset();
    runtime.Clear();
    SkinMgr::Instance()->UnloadSkins();
}

bool CMorvalentAppBase::CloseDoc()
{
    if (appManaged)
        appManaged->CloseTornOutWindows();
    MorvalentDoc* doc = Document();
    if (!doc)
        return false;
    // Nobody can answer a question in a headless run, so the changes are given up and the document
    // closes as unmodified.
    if (headless && doc->IsModified())
        doc->SetModified(false);
    return doc->doCloseDoc();
}

void CMorvalentAppBase::OnFileNew2()
{
    // CloseDoc is virtual, so a derived class's steps run here too. True means the old document
    // stays, and no new one is made.
    if (CloseDoc())
        return;
    createNewDocument();
    MorvalentDoc* doc = Document();
    // The document knows its application before OnNewDocument fills it.
    doc->setApplication(this);
    doc->OnNewDocument();
    // The root exists only now: it starts offline too.
    onDocumentChanged();
    if (doc->root())
        OpenView(doc->root(), kStructureView);
}

bool CMorvalentAppBase::DoExit()
{
    const bool refused = CloseDoc();
    // Let go only after CloseDoc, which still closes torn-out windows through it, and let go even
    // when closing was refused.
    appManaged = nullptr;
    return refused;
}

void CMorvalentAppBase::UpdateUndoMenus(bool canUndo, bool canRedo, std::wstring undoText, std::wstring redoText)
{
    if (appManaged)
        appManaged->UpdateUndoMenus(canUndo, canRedo, std::move(undoText), std::move(redoText));
}

void CMorvalentAppBase::ReloadMenu()
{
    // Emptied before the notification, so an observer that calls ExportModules in response gets a
    // fresh list.
    m_menu_to_module_map.clear();
    VO_Notify(kModuleListChanged, nullptr);
}

void CMorvalentAppBase::refreshAllStructureViews()
{
    if (MorvalentDoc* doc = Document(); doc && doc->root())
        doc->root()->NotifyAllViews2(kDisplayChanged, nullptr);
}

void CMorvalentAppBase::OpenView(CContainer* container, int viewType)
{
    if (!container)
        return;
    // Recorded even when there is no window to show the view. The OR keeps the marks of other open
    // views.
    container->ViewOpenFlags |= viewType;
    if (appManaged)
        appManaged->OpenView(container, viewType);
}

void CMorvalentAppBase::CloseAllViews()
{
    if (appManaged)
        appManaged->CloseAllViews();
}

vorn::api::IDialogHost* CMorvalentAppBase::getCurrentDialogHost()
{
    // Null without a window, which makes the message boxes answer 2.
    return appManaged ? appManaged->getCurrentDialogHost() : nullptr;
}

void CMorvalentAppBase::DeferredMessageBox(const wchar_t* text, int flags)
{
    if (headless)
    {
        // Printed at once: headless, there is no window to show it later.
        ApplicationBase::MvMessageBox(text, L"", flags);
        return;
    }
    if (appManaged)
        appManaged->DeferredMessageBox(text, flags);
}

void CMorvalentAppBase::MvMessageBox(const std::wstring& text, const std::wstring& title, int flags)
{
    ApplicationBase::MvMessageBox(text.c_str(), title.c_str(), flags);
}

void CMorvalentAppBase::SetUndoEnabled(bool enabled)
{
    settings.UndoEnabled = enabled;
    // The preferences dialog sets it on every OK: only a change costs the history.
    if (commandMgr.undoEnabled() != enabled)
        commandMgr.setUndoEnabled(enabled);
}

void CMorvalentAppBase::addAudioDriver(std::unique_ptr<IO_base> driver)
{
    // A null driver is dropped here because users of the list call its entries without a test.
    if (driver)
        audioDrivers.push_back(std::move(driver));
}

void CMorvalentAppBase::setMidiDriver(std::unique_ptr<IMidiDriver> driver)
{
    midiDriver_ = std::move(driver);
}

// With the default extension "wav", "kick" becomes "kick.wav". If the project folder holds that
// file, its path there is the answer; otherwise it is "kick.wav" in the folder for "wav", whether
// or not the file exists. Should that folder give no rooted path, the result is placed under the
// documents folder.
std::wstring CMorvalentAppBase::ResolveFilename(const std::wstring& name, const std::wstring& defaultExtension)
{
    if (isAbsoluteUrl(name))
        return name;
    // A file is never looked for in the folder the program was started from: a name with no folder of its
    // kind to go in goes in the documents folder.
    const auto inDocuments = [](const std::wstring& relative) {
        return pathText(BundleInfo::instance().getUserDocumentFolder() / widePath(relative));
    };
    std::wstring path = name;
    std::wstring extension = extensionOf(name);
    if (extension.empty())
    {
        // Without any extension there is no kind of file to choose a folder by. Empty and rooted
        // names come back unchanged, others go to the documents folder.
        if (defaultExtension.empty())
            return name.empty() || widePath(name).has_root_directory() ? name : inDocuments(name);
        extension = defaultExtension;
        path += L"." + extension;
    }
    // Tested after the extension was added, so a rooted name that gets this far has its default
    // extension too.
    if (widePath(path).has_root_directory())
        return path;

    VornResourceManager* resources = VornResourceManager::Instance();
    if (isSkinFile(extension))
        return pathText(resources->ResolveResourceUri(widePath(path), L"default"));

    const fs::path projectFolder = resources->projectResourcesFolder();
    // The error code makes a failed test count as "not there", and the search goes on.
    std::error_code ec;
    if (!projectFolder.empty() && fs::exists(projectFolder / widePath(path), ec))
        return pathText(projectFolder / widePath(path));
    const std::wstring joined = pathText(widePath(getDefaultPath(extension)) / widePath(path));
    return widePath(joined).has_root_directory() ? joined : inDocuments(joined);
}

int CMorvalentAppBase::resolveFilename(const wchar_t* name, int bufferLength, wchar_t* out)
{
    const std::wstring resolved = ResolveFilename(name, L"");
    // Strictly less, to leave room for the closing null: a path of 9 characters needs a buffer of
    // 10. `name` must not be null, as a string is built from it.
    if (bufferLength > 0 && resolved.size() < static_cast<size_t>(bufferLength))
    {
        std::copy(resolved.c_str(), resolved.c_str() + resolved.size() + 1, out);
        return 0;
    }
    // With a length of zero or below, `out` is not touched at all.
    if (bufferLength > 0)
        out[0] = L'\0';
    return -1;
}

std::string CMorvalentAppBase::ShortenFilename(std::string fullPath, std::string defaultExtension)
{
    const std::wstring path = Utf8ToWstring(fullPath);
    std::wstring extension = extensionOf(path);
    // The default extension only picks the folder to compare with; it is not added to the result.
    if (extension.empty())
        extension = Utf8ToWstring(defaultExtension);
    if (isSkinFile(extension))
        return VornResourceManager::Instance()->ShortenResourceUri(fullPath);

    const std::wstring projectFolder = pathText(VornResourceManager::Instance()->projectResourcesFolder());
    // Only the file name is kept, which ResolveFilename looks for directly in the project folder.
    if (insideFolder(path, projectFolder, false) != std::wstring::npos)
        return fs::path(fullPath).filename().string();

    const std::wstring folder = getFolderInfo(extension)->folder;
    if (!folder.empty())
    {
        // Compared as text, without touching the disk. Against "/audio", "/audio/drums/kick.wav"
        // becomes "drums/kick.wav", but "/other/kick.wav" would begin with "..", so it lies
        // outside and keeps its full path. An empty result means that no relative path can be
        // formed.
        const fs::path relative = fs::path(fullPath).lexically_normal().lexically_relative(widePath(folder).lexically_normal());
        if (!relative.empty() && *relative.begin() != "..")
            return relative.string();
    }
    return fullPath;
}

std::wstring CMorvalentAppBase::getSettingString(const wchar_t* key)
{
    // A null key matches none of the three names and is passed on to the base class.
    const std::wstring name = key ? key : L"";
    if (name == L"AudioPath")
        return settings.AudioPath;
    if (name == L"MidiPath")
        return settings.MidiPath;
    if (name == L"ModulePath")
        return settings.ModulePath;
    return ApplicationBase::getSettingString(key);
}

std::string CMorvalentAppBase::getVendor4charCode()
{
    // Made anew from the stored code on each call, so an unsuitable stored code never leaves here
    // unchecked.
    return SanitizeVendor4charCode(settings.Vendor4charCode, WStringToUtf8(getVendor()));
}

std::string CMorvalentAppBase::setVendor4charCodeSanitized(std::string code)
{
    settings.Vendor4charCode = SanitizeVendor4charCode(code, WStringToUtf8(getVendor()));
    return settings.Vendor4charCode;
}

void CMorvalentAppBase::DoHelp(std::wstring topic, int)
{
    // In a help file address, the part after "::/" names the page inside the file.
    OpenWebPage(GetHomeDir() + L"/morvalent.chm::/" + topic);
}
