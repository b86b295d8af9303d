// The program's folders and role, and the factory document of an exported plug-in.

#include "foundation/BundleInfo.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <system_error>
#include <tinyxml2.h>
#include <unistd.h>

#include "foundation/PathText.h"
#include "foundation/PluginHolder.h"
#include "foundation/conversion.h"
#include "foundation/it_enum_list.h"

namespace fs = std::filesystem;

namespace
{
// getpwuid_r: the GUI and the engine-build threads may both ask.
std::optional<std::string> systemPasswordHome()
{
    // sysconf answers -1 when the system names no limit, and a fixed starting size is used
    // instead.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::string buffer(static_cast<size_t>(size), '\0');
    for (;;)
    {
        passwd entry{};
        passwd* found = nullptr;
        const int failed = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means that the entry did not fit. The buffer doubles, from 16384 to 32768 and so
        // on, until it holds at least 1048576 bytes; if that is still too small, the lookup fails
        // rather than growing for ever.
        if (failed == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (failed != 0 || !found)
            return std::nullopt;
        // pw_dir points into the local buffer, so the text is copied out before the buffer goes.
        // An entry without a folder gives an empty string, which is still an answer and not a
        // failed lookup.
        return std::string(found->pw_dir ? found->pw_dir : "");
    }
}

std::atomic<BundleInfo::PasswordHomeLookup>& passwordLookup()
{
    // A function-local static is ready at its first use, even during static initialisation, and
    // the atomic lets one thread replace the lookup while another reads it.
    static std::atomic<BundleInfo::PasswordHomeLookup> lookup{&systemPasswordHome};
    return lookup;
}

// Null when the variable is not set.
const char* environment(const char* name)
{
    return std::getenv(name);
}

// The program path cut at its first whole "Contents" component: the part up to
// and including it, and the part before it. Nothing when there is none.
struct ContentsSplit
{
    fs::path contents;
    fs::path bundle;
};

std::optional<ContentsSplit> splitAtContents(const fs::path& program)
{
    // For /opt/Synth.bundle/Contents/Linux/synth.so this gives /opt/Synth.bundle/Contents and
    // /opt/Synth.bundle. Whole components are compared, so a folder called MyContents does not
    // match.
    fs::path accumulated;
    for (const auto& part : program)
    {
        fs::path before = accumulated;
        accumulated /= part;
        if (part == "Contents")
            return ContentsSplit{accumulated, before};
    }
    return std::nullopt;
}

// Any kind of entry counts; an error while asking (no permission) counts as none.
bool entryExists(const fs::path& path)
{
    std::error_code failed;
    return fs::exists(path, failed);
}

// Resource names come from documents and modules: they stay inside the folder.
bool isSafeResourceName(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        return false;
    size_t start = 0;
    // The name is checked one component at a time, and `<=` lets the part after the last slash
    // have its turn. So a/../b is refused, while a..b and ..a/b pass because no component is
    // exactly two dots. An empty name passes as well.
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Unsigned decimal with leading white space and a sign, low 32 bits kept; nothing
// when there are no digits or the number does not fit 64 bits.
std::optional<int32_t> parsePluginId(const char* text)
{
    std::string_view rest(text);
    while (!rest.empty() && (rest.front() == ' ' || (rest.front() >= '\t' && rest.front() <= '\r')))
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
    {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    uint64_t value = 0;
    // Parsing stops at the first character that is not a digit, so "12abc" gives 12. A second
    // sign, as in "+-5", leaves no digits and gives nothing.
    const auto [end, failed] = std::from_chars(rest.data(), rest.data() + rest.size(), value, 10);
    if (failed != std::errc() || end == rest.data())
        return std::nullopt;
    // Unsigned negation wraps by definition: "-1" becomes 2^64 - 1, whose low 32 bits read as -1.
    // "4294967295" ends at the same id.
    if (negative)
        value = 0 - value;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The first part of the name of the maker's plug-in test host.
constexpr std::wstring_view kPluginTestHost = L"MvPluginTestHost";

bool isEditorFileName(const std::wstring& name)
{
    // The bare program name has to match whole and the test host's name only at the start; the
    // other marks count anywhere in the file name. A match makes initPluginInfo skip the factory
    // document, so a plug-in's file name must not contain one.
    return name.find(L"Morvalent2.exe") != std::wstring::npos || name == L"Morvalent" ||
           name.find(L"MorvalentCL") != std::wstring::npos || name.find(L"Morvalent.") != std::wstring::npos ||
           name.find(L"_tests") != std::wstring::npos || name.starts_with(kPluginTestHost);
}
} // namespace

// ---------------------------------------------------------------------------
// Instance

BundleInfo& BundleInfo::instance()
{
    // Built by the first caller, who also pays for the disk access in the constructor. Code
    // reached from that constructor must not call instance(), since the static is still being
    // initialised.
    static BundleInfo info(vorn_dynamic_linking::MP_GetDllFilename());
    return info;
}

BundleInfo::BundleInfo(std::wstring programFile) : programFile_(std::move(programFile))
{
    initPluginInfo();
}

void BundleInfo::setPasswordHomeLookup(PasswordHomeLookup lookup)
{
    // Null restores the system lookup, so the stored pointer can be called without a test.
    passwordLookup().store(lookup ? lookup : &systemPasswordHome);
}

std::optional<std::string> BundleInfo::passwordHome()
{
    return passwordLookup().load()();
}

// ---------------------------------------------------------------------------
// Folders

fs::path BundleInfo::getUserDocumentFolder() const
{
    // The password database comes before HOME here, the reverse of settingsPath(). An entry with
    // an empty folder still counts as an answer and gives an empty path.
    if (auto home = passwordHome())
        return fs::path(*home);
    if (const char* home = environment("HOME"))
        return fs::path(home);
    return {};
}

fs::path BundleInfo::getCommonDocumentFolder() const
{
    return getUserDocumentFolder();
}

fs::path BundleInfo::getBundleContentsFolder() const
{
    const fs::path program(WStringToUtf8(programFile_));
    if (auto split = splitAtContents(program))
        return split->contents;
    // Outside a bundle the program's own folder stands in, so /opt/tool/run gives /opt/tool.
    return program.parent_path();
}

fs::path BundleInfo::getPluginPath() const
{
    const fs::path program(WStringToUtf8(programFile_));
    if (auto split = splitAtContents(program))
        return split->bundle;
    // Outside a bundle this is the program file itself, not its folder.
    return program;
}

std::wstring BundleInfo::getResourceFolder() const
{
    // The empty last part makes the path end in a slash, so callers can append a file name
    // directly, as getResource does.
    return pathText(getBundleContentsFolder() / "Resources" / "");
}

std::string BundleInfo::getResource(const char* name) const
{
    std::string content;
    // A null or refused name gives an empty string without touching the disk.
    if (!name || !isSafeResourceName(name))
        return content;
    FileToString(WStringToUtf8(getResourceFolder()) + name, content);
    return content;
}

bool BundleInfo::ResourceExists(const char*) const
{
    return false;
}

std::wstring BundleInfo::getImbeddedFileFolder() const
{
    // The result depends on a closing slash: /a/PlugIns/ gives /a/PlugIns/Resources/, but
    // /a/PlugIns gives /a/Resources/. With no slash at all the answer is a relative path.
    const size_t slash = mvmFolder.rfind(L'/');
    if (slash == std::wstring::npos)
        return L"Resources/";
    return mvmFolder.substr(0, slash + 1) + L"Resources/";
}

std::wstring BundleInfo::getGlobalPresetFolder() const
{
    if (presetFolder.empty())
        return {};
    // Gives the part of the preset folder below the user's home: with home /home/u, /home/u/x/
    // becomes /x/. A preset folder elsewhere, which XDG_DATA_HOME can cause, gives an empty
    // string.
    const std::wstring home = pathText(getUserDocumentFolder());
    if (home.empty() || !presetFolder.starts_with(home))
        return {};
    // Only a whole-component match: /home/u2/... does not lie below /home/u.
    std::wstring rest = presetFolder.substr(home.size());
    if (!rest.empty() && home.back() != L'/' && rest.front() != L'/')
        return {};
    return rest;
}

void BundleInfo::initPresetFolder(const char* first, const char* second)
{
    // Replaces any folder that readFactoryDocument chose during construction. The result ends in a
    // slash, as in /home/u/.local/share/A/B/USER Presets/.
    presetFolder = Utf8ToWstring(settingsPath()) + L"/" + Utf8ToWstring(first) + L"/" + Utf8ToWstring(second) + L"/" +
                   L"USER Presets" + L"/";
}

std::string settingsPath()
{
    // A variable that is set but empty counts as unset. XDG_DATA_HOME is used as it stands, while
    // a home folder gets the suffix: /home/u gives /home/u/.local/share.
    if (const char* data = environment("XDG_DATA_HOME"); data && *data)
        return data;
    std::string home;
    if (const char* variable = environment("HOME"); variable && *variable)
        home = variable;
    else if (auto fromDatabase = BundleInfo::passwordHome())
        home = *fromDatabase;
    return home + "/.local/share";
}

std::string getSettingsFolder()
{
    return settingsPath();
}

std::string getPlatformPluginsFolder()
{
    return settingsPath();
}

std::string sanitizedResourceIdString(const char* text)
{
    // Null gives an empty string. Different texts can end up equal: "a.b" and "a b" both become
    // "a_b".
    std::string result(text ? text : "");
    for (auto& c : result)
    {
        if (c == '.' || c == ' ')
            c = '_';
    }
    return result;
}

// ---------------------------------------------------------------------------
// Role, module folder and factory document

void BundleInfo::initPluginInfo()
{
    const fs::path program(WStringToUtf8(programFile_));
    // The role is settled first because it decides whether the factory document is read at all;
    // the module folder is needed in either role.
    isEditor = isEditorFileName(pathText(program.filename()));

    findModuleFolder();

    if (isEditor)
        return;
    readFactoryDocument();
}

void BundleInfo::findModuleFolder()
{
    const fs::path beside = getBundleContentsFolder() / "PlugIns" / "";
    // Stored before the test, so this folder remains the answer when the search below finds
    // nothing.
    mvmFolder = pathText(beside);
    if (entryExists(beside))
        return;

    // A program run from a build folder finds the source tree's module folder.
    fs::path folder = widePath(programFile_).parent_path();
    fs::path previous;
    // Climbs one parent at a time: /src/build/bin/prog tries /src/build/bin, /src/build and then
    // /src, but not the root. A relative path ends the loop by becoming empty, and `previous`
    // stops it should a parent equal its child.
    while (!folder.empty() && folder != previous && folder != folder.root_path())
    {
        const fs::path candidate = folder / "Morvalent2" / "PlugIns";
        if (entryExists(candidate))
        {
            mvmFolder = pathText(candidate / "");
            return;
        }
        previous = folder;
        folder = folder.parent_path();
    }
}

void BundleInfo::readFactoryDocument()
{
    const std::string text = getResource("factory.mv.xml");
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Empty text is a parse error too, so a bundle without a usable document keeps the defaults,
    // and the preset folder at the end is not set either.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return;

    // The exporter always writes the vendor, the plug-in and its output names; a
    // document without them still loads, with the defaults in their place.
    auto& info = pluginInformation;
    if (const auto* root = document.FirstChildElement())
    {
        if (const auto* vendor = root->FirstChildElement("Vendor"))
        {
            if (const char* name = vendor->Attribute("Name"))
                info.vendorName = name;
        }

        const auto* plugins = root->FirstChildElement("Plugins");
        // Only the first Plugin element is read; any further ones are ignored.
        if (const auto* plugin = plugins ? plugins->FirstChildElement("Plugin") : nullptr)
        {
            if (const char* value = plugin->Attribute("Name"))
                info.name = value;
            if (const char* value = plugin->Attribute("subCategories"))
                info.subCategories = value;
            if (const char* value = plugin->Attribute("ManufacturerId"))
                info.manufacturerId = value;
            if (const char* value = plugin->Attribute("PluginID"))
            {
                // An id that cannot be parsed leaves the default in place.
                if (auto id = parsePluginId(value))
                    info.pluginId = *id;
            }
            // The Query calls write only when the attribute exists and converts, so each field
            // keeps its default otherwise.
            plugin->QueryBoolAttribute("outputsAsStereoPairs", &info.outputsAsStereoPairs);
            plugin->QueryBoolAttribute("monoUseOk", &info.monoUseOk);
            plugin->QueryBoolAttribute("emulateIgnorePC", &info.emulateIgnorePC);
            plugin->QueryIntAttribute("numMidiIn", &info.numMidiIn);
            // Depends on numMidiIn having just been read: without MIDI input the attribute is
            // ignored and the default stands.
            if (info.numMidiIn != 0)
                plugin->QueryBoolAttribute("vst316ChanCc", &info.vst316ChanCc);

            int latency = 0;
            plugin->QueryIntAttribute("latencyCompensation", &latency);
            // Only 1 and 2 are accepted; a missing attribute, 3 or -1 all give 0.
            info.latencyCompensation = latency == 1 || latency == 2 ? latency : 0;

            plugin->QueryIntAttribute("inputCount", &info.inputCount);
            plugin->QueryIntAttribute("outputCount", &info.outputCount);

            if (const char* names = plugin->Attribute("outputNames"))
            {
                it_enum_list items(Utf8ToWstring(names));
                for (items.First(); !items.IsDone(); items.Next())
                    info.outputNames.push_back(WStringToUtf8(items.CurrentItem()->text));
            }
        }
    }

    // Inside an Audio Unit bundle the presets live in the user's library.
    const size_t component = programFile_.find(L".component/");
    // Anywhere else the preset folder is left as it was.
    if (component == std::wstring::npos)
        return;
    std::wstring baseName = programFile_.substr(0, component);
    const size_t separator = baseName.find_last_of(L"\\/");
    // Cuts everything up to the last separator, so /Library/Synth.component/Contents/MacOS/Synth
    // leaves "Synth".
    if (separator != std::wstring::npos)
        baseName.erase(0, separator + 1);
    // The vendor's name is part of the path, so this has to come after the document has been read.
    presetFolder = pathText(getUserDocumentFolder()) + L"/Library/Audio/Presets/" + Utf8ToWstring(info.vendorName) + L"/" +
                   baseName + L"/";
}
