// A container's preset commands: presets and banks in XML, VST3 and AU preset
// files chosen by extension, and sub-presets through the application's file
// dialog. A dialog's answer holds the container's handle, never a pointer, and
// finds it again in the document the application holds when the answer comes.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <tinyxml.h>

#include "engine/TinyXmlText.h"

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "parameters/CPatchManager.h"
#include "parameters/PresetFileServices.h"

namespace
{
constexpr int kSaveSubPreset = 20;
constexpr int kLoadSubPresetByHandle = 21;
constexpr int kLoadSubPresetByName = 22;
constexpr int kInstrumentFlag = 0x1;

// Shows the path as the caller hands it over, which may be the name before it was resolved.
// Without an application the failure passes silently.
void reportFileError(DocumentApplication* application, const std::string& reason, const std::wstring& path)
{
    if (!application)
        return;
    const std::wstring message = L"File open error (" + Utf8ToWstring(reason) + L") : " + path;
    application->MvMessageBox(message.c_str(), L"", 0);
}

// Reads errno, so the caller must set it to 0 shortly before the file call in question; otherwise
// a value left by earlier work would be shown as the cause. If it is still 0, the system gave no
// reason and the fallback is used.
std::string systemError(const char* fallback)
{
    return errno != 0 ? std::string(std::strerror(errno)) : std::string(fallback);
}

std::wstring resolved(DocumentApplication* application, const std::wstring& name, const std::wstring& extension)
{
    return application ? application->ResolveFilename(name, extension) : name;
}

// Reads and parses an XML file; on failure the reason, else empty.
std::string loadXml(TiXmlDocument& xml, const std::wstring& path)
{
    std::string text;
    // An unreadable file gives the system's text, an unparsable one the parser's text with its
    // row, so the user can tell the two apart.
    if (const int error = readFileText(WStringToUtf8(path), text); error != 0)
        return std::strerror(error);
    if (parseTinyXml(xml, text))
        return {};
    return std::string(xml.ErrorDesc()) + " at line " + std::to_string(xml.ErrorRow());
}

// Line feeds after each line; indented by one space per level, or by the library's default.
std::string printed(const TiXmlDocument& xml, bool oneSpace)
{
    TiXmlPrinter printer;
    if (oneSpace)
        printer.SetIndent(" ");
    xml.Accept(&printer);
    return printer.CStr();
}

// The whole text goes to a file beside the target that replaces it only when complete.
bool writeWhole(DocumentApplication* application, const std::wstring& path, const std::string& text)
{
    // An empty string means success, as in loadXml. A failure has been shown to the user by the
    // time false is returned.
    const std::string failure = replaceFileAtomically(widePath(path), text.data(), text.size());
    if (failure.empty())
        return true;
    reportFileError(application, failure, path);
    return false;
}

using SubPresetAction = std::function<void(CContainer&, CPatchManager&, DocumentApplication&, const std::wstring&)>;

// Asks for an "xmlpreset" file; a chosen one is acted on when the container (found again by its handle in the
// document the application holds then) still has its own patch manager.
void askForSubPreset(CContainer* asking, bool open, SubPresetAction act)
{
    DocumentApplication* application = asking->Application();
    if (!application)
        return;
    // Copied now, because the answer may run after the container is gone; the lambda must not
    // capture the container itself.
    const int32_t handle = asking->handle;
    auto answer = [application, handle, act = std::move(act)](int result, std::wstring path) {
        if (result != 0)
            return;
        CMorvalentDocBase* doc = application->currentDocument();
        UniqueSnowflake* found = doc ? doc->handleOwner()->HandleToObjectWithNull(handle) : nullptr;
        // The cast passes null through, so a closed document, a handle that names nothing or
        // something else, and a container without its own manager all end here without a message.
        auto* container = dynamic_cast<CContainer*>(found);
        if (CPatchManager* manager = container ? container->my_patch_manager() : nullptr)
            act(*container, *manager, *application, path);
    };
    application->FileDialogAsync(open, L"xmlpreset", L"", std::move(answer));
}
} // namespace

// Loads the file into an XML tree by one of three readers chosen by extension, then hands that
// tree to the patch manager. Each way of failing fills the same string, so there is one place that
// reports and leaves, and the manager is not touched unless the whole file was parsed.
void CContainer::ImportPreset(const std::string& fileName, bool single)
{
    CPatchManager* manager = my_patch_manager();
    if (!manager)
        return;
    const std::wstring wide = Utf8ToWstring(fileName);
    const std::string extension = GetExtension(fileName);
    DocumentApplication* application = Application();

    TiXmlDocument xml;
    std::string category;
    std::string failure;
    if (extension == "vstpreset" || extension == "aupreset")
    {
        // Cleared before the read, so that systemError below sees only what this read left behind.
        errno = 0;
        const std::string text = extension == "vstpreset" ? readVstPresetFile(wide, &category) : readAuPresetFile(wide);
        if (text.empty())
            failure = systemError("no preset in the file");
        else if (!parseTinyXml(xml, text))
            failure = std::string(xml.ErrorDesc()) + " at line " + std::to_string(xml.ErrorRow());
    }
    else
    {
        // Only this branch resolves the name through the application; the two plugin formats open
        // the path as given.
        failure = loadXml(xml, resolved(application, wide, L""));
    }
    if (!failure.empty())
    {
        reportFileError(application, failure, wide);
        return;
    }
    // The category can be filled only by a .vstpreset file; for the other formats it is passed on
    // empty.
    manager->ImportPresetXml(&xml, single, -1, category);
}

// Writes one program in the format its extension names, or a bank, which is written as XML
// whatever the extension. The plugin formats wrap the text from exportVst3Preset, while XML is
// built as a tree by ExportPresetXml.
void CContainer::ExportPreset(const std::string& fileName, bool single, int program)
{
    CPatchManager* manager = my_patch_manager();
    CMorvalentDocBase* doc = Document();
    if (!manager || !doc)
        return;
    const std::wstring wide = Utf8ToWstring(fileName);
    const std::string extension = GetExtension(fileName);
    DocumentApplication* application = Application();

    if (single && extension == "vstpreset")
    {
        std::wstring vendor = application ? application->getVendorName() : std::wstring();
        if (vendor.empty())
            vendor = L"Morvalent";
        const std::string text = manager->exportVst3Preset(VstUniqueID(false), program);
        // Cleared after the preset text is made, so an error number left by that work is not
        // blamed on the writing.
        errno = 0;
        if (!writeVstPresetFile(wide, "", WStringToUtf8(vendor), WStringToUtf8(doc->vst_product),
                                doc->vst_processor_id.c_str(), text))
            reportFileError(application, systemError("not written"), wide);
        return;
    }
    if (single && extension == "aupreset")
    {
        std::wstring name, folder, ignored;
        decompose_filename(wide, name, folder, ignored);
        // These are Audio Unit type codes: "aumu" is an instrument, "aumf" an effect that takes
        // MIDI, "aufx" a plain effect. The instrument flag wins, so a MIDI input pin matters only
        // for a design without it.
        const char* type = "aufx";
        if (doc->vst_flags & kInstrumentFlag)
            type = "aumu";
        else if (CContainer* exported = doc->GetFirstContainer(); exported && exported->GetPlug(DR_IN, DT_MIDI, 0))
            type = "aumf";
        const std::string manufacturer = application ? application->getVendor4charCode() : std::string();
        const std::string text = manager->exportVst3Preset(VstUniqueID(false), program);
        errno = 0;
        if (!writeAuPresetFile(wide, WStringToUtf8(name), type, manufacturer, WStringToUtf8(doc->vst_4char_id), text))
            reportFileError(application, systemError("not written"), wide);
        return;
    }
    // A single preset with any other extension is dropped without a message or a file.
    if (single && extension != "xmlpreset")
        return;

    TiXmlDocument xml;
    xml.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    // A single preset goes directly below the document, while a bank gets a "Presets" element
    // around its programs. The document owns what is linked into it, so nothing is deleted here.
    TiXmlNode* under = &xml;
    if (!single)
        under = xml.LinkEndChild(new TiXmlElement("Presets"));
    manager->ExportPresetXml(VstUniqueID(false), under, single, program);
    // A single preset goes to the path exactly as given; a bank's name is resolved first, with
    // "xmlbank" as its extension.
    const std::wstring target = single ? wide : resolved(application, wide, L"xmlbank");
    writeWhole(application, target, printed(xml, true));
}

void CContainer::DoHostCommand(int command)
{
    switch (command)
    {
    case kSaveSubPreset:
        SaveSubPreset();
        break;
    case kLoadSubPresetByHandle:
        LoadSubPreset(true);
        break;
    case kLoadSubPresetByName:
        LoadSubPreset(false);
        break;
    default:
        CUG_with_patches::DoHostCommand(command);
    }
}

// Does nothing when this container holds no patch manager.
void CContainer::SetProgramNameIndexed(int program, const std::wstring& name)
{
    if (patchManager)
        patchManager->setProgramNameIndexed(name, program);
}

void CContainer::LoadSubPreset(bool byHandle)
{
    // Only byHandle is captured, and by value, because this method has returned by the time the
    // answer comes. The container passed in is the one found again then.
    askForSubPreset(this, true, [byHandle](CContainer& container, CPatchManager& manager,
                                           DocumentApplication& application, const std::wstring& path) {
        TiXmlDocument xml;
        if (const std::string failure = loadXml(xml, application.ResolveFilename(path, L"")); !failure.empty())
        {
            reportFileError(&application, failure, path);
            return;
        }
        // Skips the XML declaration, which is not an element, and takes the file's first element,
        // the "Presets" one in files written by SaveSubPreset. If there is none, nothing is
        // imported or reported.
        if (TiXmlElement* element = xml.FirstChildElement())
            manager.ImportSubPresetXml(element, &container, byHandle);
    });
}

void CContainer::SaveSubPreset()
{
    // The tree is built only once a file has been chosen, so it holds the settings as they are at
    // that moment, not as they were when the dialog opened.
    askForSubPreset(this, false, [](CContainer& container, CPatchManager& manager, DocumentApplication& application,
                                    const std::wstring& path) {
        TiXmlDocument xml;
        xml.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        auto* presets = new TiXmlElement("Presets");
        xml.LinkEndChild(presets);
        manager.ExportSubPresetXml(presets, &container);
        // The result can be ignored, because writeWhole has already reported a failure.
        writeWhole(&application, application.ResolveFilename(path, L""), printed(xml, false));
    });
}
