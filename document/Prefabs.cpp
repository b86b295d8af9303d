// Prefab files: a container's selection saved in the selection form with the
// descriptions it uses, and prefab or project files inserted by a paste.

#include <string>

#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/XmlFile.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"

namespace
{
// Both extensions are kept without the dot, the form in which GetExtension's result is compared;
// the dot is added where a name is built.
const std::wstring kPrefabExtension = L"morvalentprefab";
const std::wstring kProjectExtension = L"morvalent";
constexpr int kError = 16;

// The chosen name always ends in the prefab extension, whatever the user typed.
std::wstring withPrefabExtension(const std::wstring& path)
{
    // A dot counts only after the last separator. "a.b/name" has its dot at 1 and its separator at
    // 3, so it becomes "a.b/name.morvalentprefab", while "x.txt" becomes "x.morvalentprefab".
    const std::size_t separator = path.find_last_of(L"/\\");
    const std::size_t dot = path.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
    return (hasExtension ? path.substr(0, dot) : path) + L"." + kPrefabExtension;
}

// The first child container with a name other than the default one gives the proposal; a container
// called "Synth?" yields "Synth.morvalentprefab".
std::wstring proposedName(const std::list<CDocOb*>& children)
{
    static const std::string kNotInFileNames = "<>:\"/\\|?*^";
    for (CDocOb* child : children)
    {
        if (!dynamic_cast<CContainer*>(child))
            continue;
        std::string name = WStringToUtf8(child->GetName());
        // Filtering single bytes keeps other scripts intact, as the characters removed are ASCII
        // and never occur inside a longer UTF-8 sequence.
        std::erase_if(name, [](char c) { return kNotInFileNames.find(c) != std::string::npos; });
        if (name != "Container")
            return Utf8ToWstring(name) + L"." + kPrefabExtension;
    }
    return L"myprefab." + kPrefabExtension;
}

void savePrefab(DocumentApplication* application, int32_t containerHandle, const std::wstring& chosen)
{
    // Document and container are looked up afresh. If the handle now names nothing, or something
    // that is no container, the save ends silently.
    CMorvalentDocBase* doc = application->currentDocument();
    auto* container =
        doc ? dynamic_cast<CContainer*>(doc->handleOwner()->HandleToObjectWithNull(containerHandle)) : nullptr;
    if (!container)
        return;
    const std::wstring path = withPrefabExtension(application->ResolveFilename(chosen, kPrefabExtension));

    tinyxml2::XMLDocument xml;
    container->SerialiseSelectedModules(xml, true);
    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the file.
    const std::size_t size = printer.CStrSize() > 0 ? static_cast<std::size_t>(printer.CStrSize() - 1) : 0;
    // Written beside the target and renamed over it: a failed save keeps the old prefab.
    const std::string failure = replaceFileAtomically(widePath(path), printer.CStr(), size);
    // The result is an error text, and empty means success.
    if (!failure.empty())
    {
        const std::wstring message = L"File open error (" + Utf8ToWstring(failure) + L") : " + path;
        application->MvMessageBox(message.c_str(), L"", 0);
    }
    application->RefreshModuleData(false, false, true);
}
} // namespace

void CContainer::OnEditToPrefab()
{
    DocumentApplication* application = Application();
    if (!application)
        return;
    // The answer may come after this container is gone: it is found again by handle.
    const int32_t ownHandle = handle;
    // The callback captures the handle and the application but not `this`, and a nonzero result or
    // an empty name saves nothing.
    application->FileDialogAsync(false, kPrefabExtension, proposedName(children),
                                 [application, ownHandle](int result, std::wstring chosen) {
                                     if (result == 0 && !chosen.empty())
                                         savePrefab(application, ownHandle, chosen);
                                 });
}

void CContainer::LoadPrefab(int viewType, const std::wstring& fileName, PointL point)
{
    DocumentApplication* application = Application();
    // Without an application the name is used unresolved and messages are dropped, yet the paste
    // still takes place.
    const std::wstring path = application ? application->ResolveFilename(fileName, kPrefabExtension) : fileName;
    const std::wstring extension = GetExtension(path);
    const auto tell = [application](const std::wstring& text, int flags) {
        if (application)
            application->MvMessageBox(text.c_str(), L"", flags);
    };
    if (extension != kProjectExtension && extension != kPrefabExtension)
    {
        tell(L"Unsupported prefab file format ( ." + extension + L" ) .You may be able to upgrade using Morvalent 1.5",
             0);
        return;
    }

    tinyxml2::XMLDocument xml;
    const tinyxml2::XMLError loaded = loadXmlFile(xml, WStringToUtf8(path));
    if (loaded != tinyxml2::XML_SUCCESS)
    {
        tell(L"Can't open file " + path + L", error = " + Utf8ToWstring(tinyxml2::XMLDocument::ErrorIDToName(loaded)) +
                 L"\n",
             kError);
        return;
    }
    // Checked before the paste, so an XML file of another kind leaves the container untouched.
    if (!xml.FirstChildElement("Document"))
    {
        tell(L"Can't open file " + path + L", error = no Document element\n", kError);
        return;
    }
    // `xml` lives only until this method returns, so the paste must not keep pointers into it. The
    // path goes along to tell where the content came from.
    OnEditPaste(point, viewType, &xml, path);
    SetModifiedFlag();
}
