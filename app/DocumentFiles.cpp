// Opening a project file as the current document and saving it under a new
// name, with the recent-files list of the settings.

#include <iostream>

#include "app/ApplicationSettings.h"
#include "app/MorvalentApp.h"
#include "document/MorvalentDoc.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"

namespace
{
constexpr int kDocumentNamed = 5;
} // namespace

std::wstring MorvalentApp::documentNameFor(const std::wstring& path)
{
    if (Lowercase(GetExtension(path)) == L"morvalent")
        return path;
    std::wstring name = path;
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == L'/' || path[i] == L'\\')
            break;
        if (path[i] == L'.')
        {
            name = path.substr(0, i);
            break;
        }
    }
    return name + L".morvalent";
}

void MorvalentApp::recordRecentFile(const std::wstring& path)
{
    std::erase(settings.RecentFiles, path);
    settings.RecentFiles.push_back(path);
    SaveSettings();
    VO_Notify(kDocumentNamed, nullptr);
}

MorvalentDoc* MorvalentApp::OpenDocumentFile(const wchar_t* path)
{
    const std::wstring source = path ? path : L"";
    if (CloseDoc())
        return nullptr;
    createNewDocument();
    MorvalentDoc* doc = Document();
    const std::wstring name = normalizeFilePath(documentNameFor(source));
    doc->setPathName(name);
    if (doc->OnOpenDocument(source.c_str()))
    {
        // Reading names the document after the file read; a prefab keeps its project name.
        doc->setPathName(name);
        // The root exists only now: it starts offline too.
        onDocumentChanged();
        recordRecentFile(name);
        return Document();
    }
    const std::string reason = doc->lastError();
    const std::wstring message = L"Failed to open document: " + source;
    DeferredMessageBox(message.c_str(), 0);
    if (!reason.empty())
        std::cerr << WStringToUtf8(source) << ": " << reason << '\n';
    std::unique_ptr<MorvalentDoc> failed = std::move(document);
    failed.reset();
    onDocumentChanged();
    return Document();
}

void MorvalentApp::SaveDocumentAs(std::wstring path)
{
    MorvalentDoc* doc = Document();
    if (!doc)
        return;
    path = normalizeFilePath(path);
    // A name that was not written is no recent file.
    if (doc->OnFileSaveAs2(path))
        recordRecentFile(path);
}
