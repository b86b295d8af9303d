// The help and about commands every document object answers.

#include <string>
#include <vector>

#include "document/DocOb.h"
#include "document/DocumentApplication.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "registry/Module_Info3_base.h"
#include "resources/HomeDir.h"

namespace
{
constexpr int kInformation = 0x30;
constexpr int kPluginFileKind = 0;

// An empty folder gets no separator, so the file name stays relative, and a folder already ending
// in either slash is not given a second one: "help" and "a.chm" give "help/a.chm".
std::wstring joined(const std::wstring& folder, const std::wstring& file)
{
    if (folder.empty() || folder.back() == L'/' || folder.back() == L'\\')
        return folder + file;
    return folder + L'/' + file;
}

// The result is null both for a null description and for one of another class, so callers need a
// single test.
Module_Info3_base* xmlDescribed(Module_Info* description)
{
    return dynamic_cast<Module_Info3_base*>(description);
}
} // namespace

// A missing description, application or topic ends the command silently. The message box appears
// only when there was a topic but none of its candidate files exists.
void CDocOb::OnHelp()
{
    Module_Info3_base* description = xmlDescribed(moduleType);
    DocumentApplication* application = Application();
    if (!description || !application)
        return;
    const std::wstring topic = description->GetHelpUrl();
    if (topic.empty())
        return;
    // Only the first four characters are compared, in lower case, so a secure web address passes
    // too. substr also accepts a topic shorter than four characters.
    if (Lowercase(topic.substr(0, 4)) == L"http")
    {
        application->openWebPage(topic);
        return;
    }

    // "::" is looked for before "#", so "a.chm::/b.htm#c" splits into the file "a.chm" and the
    // anchor "::/b.htm#c". The anchor keeps its separator, and without either mark the whole topic
    // is the file.
    std::size_t split = topic.find(L"::");
    if (split == std::wstring::npos)
        split = topic.find(L'#');
    const std::wstring file = topic.substr(0, split);
    const std::wstring anchor = split == std::wstring::npos ? std::wstring() : topic.substr(split);

    std::vector<std::wstring> candidates;
    if (file == L"morvalent.chm")
    {
        candidates.push_back(joined(GetHomeDir(), file));
    }
    else
    {
        // The backslash form is never a folder here, so the "/" form is tried after it.
        const std::wstring folder = BundleInfo::instance().getMvmFolder();
        // Order matters, because the first existing path wins. Nothing is inserted after the
        // folder, so it has to end in a separator itself.
        candidates.push_back(folder + L"help\\" + file);
        candidates.push_back(application->ResolveFilename(L"help\\" + file, L"mvm"));
        candidates.push_back(folder + L"help/" + file);
        candidates.push_back(application->ResolveFilename(L"help/" + file, L"mvm"));
    }
    for (const std::wstring& path : candidates)
    {
        if (FileExists(path))
        {
            // The anchor is not part of the file name, so it is left out of the existence test and
            // put back only for opening.
            application->openWebPage(path + anchor);
            return;
        }
    }
    application->MvMessageBox(L"No Help Available.", L"", kInformation);
}

void CDocOb::DoAboutBox()
{
    DocumentApplication* application = Application();
    if (!application)
        return;
    std::wstring text = L"Type: " + moduleId() + L"\n";
    text += L"Handle: " + std::to_wstring(handle) + L"\n";
    Module_Info3_base* description = xmlDescribed(moduleType);
    // The null test comes first because a module without such a description also gets a box; it
    // ends up as "SDK2 (internal)".
    const bool inPluginFile = description && description->getClassType() == kPluginFileKind;
    if (inPluginFile)
    {
        const std::wstring file = description->Filename();
        const bool vorn = file.find(L".vorn") != std::wstring::npos || file.find(L".VORN") != std::wstring::npos;
        text += vorn ? L"VORN (SDK4)" : L"SDK3";
        text += L"\nFile: " + file;
    }
    else
    {
        text += description ? L"SDK V3 (internal)" : L"SDK2 (internal)";
    }
    application->MvMessageBox(text.c_str(), L"", kInformation);
}
