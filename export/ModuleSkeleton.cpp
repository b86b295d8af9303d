/*
 * Generates a starter project for a new module: GUI and audio sources, a help page and two CMake
 * files. BuildModuleSkeleton drives it: it makes the folders, has SkeletonModuleOf copy the live
 * module into a plain SkeletonModule, has SkeletonTextsFor turn that into texts, then writes them
 * and shows the outcome. The text builders work on that plain data and touch neither the document
 * nor the disk. Labels are made unique before identifiers are derived from them, so that members
 * of one generated class don't collide. installModuleSkeletonWriter registers the entry point.
 */
#include "export/ModuleSkeleton.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <system_error>
#include <utility>

#include "document/CUG.h"
#include "document/DocumentApplication.h"
#include "document/SkeletonCodeWriter.h"
#include "document/plug4.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/ReplaceFile.h"
#include "foundation/conversion.h"
#include "foundation/conversion_files.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{

// The SDKs a generated project builds against. Each is pinned to a release so
// that a build gets the code the skeleton was written for, never whatever a
// branch holds on the day.
struct SdkSource
{
    // FetchContent's name for the SDK. SkeletonProjectCMake spells out the matching
    // FetchContent_MakeAvailable calls and _SOURCE_DIR variables, so a new name has to be changed
    // there too.
    const char* name;
    const char* repository;
    const char* revision;
    const char* sourceSubdir;
};
constexpr SdkSource kPluginSdk{"vorn", "https://github.com/morvalent/vorn.git", "v1.6.0", "Core"};
constexpr SdkSource kGuiSdk{"vorn_ui", "https://github.com/morvalent/vorn-ui.git", "v1.6.0", "helpers"};
constexpr SdkSource kModuleSdk{"morvalentsdk", "https://github.com/morvalent/morvalent-sdk.git", "v1.6.0", "mv_sdk3"};

constexpr const char* kXhtmlDoctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
constexpr const char* kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

constexpr int kErrorBox = 16;
constexpr int kReportBox = 64;

/// Text built line by line, each ended by a line feed.
class Lines
{
public:
    // Returns the object itself so that calls chain: out("a")("b") adds two lines, and an empty
    // pair of brackets adds a blank one.
    Lines& operator()(const std::string& line = {})
    {
        text_ += line;
        text_ += '\n';
        return *this;
    }
    Lines& operator()(const std::wstring& line) { return (*this)(WStringToUtf8(line)); }
    /// Every line of a text that ends in a line feed (or not).
    Lines& block(const std::string& text)
    {
        std::size_t start = 0;
        // The loop stops at the end of the text, so a final line feed adds no blank line: "a\nb"
        // and "a\nb\n" both give the two lines a and b.
        while (start < text.size())
        {
            const std::size_t end = text.find('\n', start);
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            (*this)(text.substr(start, stop - start));
            start = stop + 1;
        }
        return *this;
    }
    // Moves the text out, so it is called last, when the builder is done with.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

std::string utf8(const std::wstring& text)
{
    return WStringToUtf8(text);
}

// Type word of an audio-side pin.
std::string audioTypeWord(EPlugDataType datatype)
{
    // The word begins the pin class name in audioSource: DT_AUDIO on an input becomes
    // "AudioInPin". Enums are handled as integers, and both text types as strings.
    switch (datatype)
    {
    case DT_ENUM:
    case DT_INT: return "Int";
    case DT_TEXT:
    case DT_STRING_UTF8: return "String";
    case DT_MIDI: return "Midi";
    case DT_DOUBLE: return "Double";
    case DT_BOOL: return "Bool";
    case DT_AUDIO: return "Audio";
    case DT_FLOAT: return "Float";
    case DT_BLOB: return "Blob";
    case DT_OBJECT: return "Object";
    default: return {};
    }
}

std::string guiTypeWord(EPlugDataType datatype)
{
    return utf8(datatypeToString2(datatype == DT_ENUM ? DT_INT : datatype));
}

// Pairs a pin with its unique label by reference, so the module and the label list must outlive
// it.
struct LabelledPin
{
    const SkeletonPin& pin;
    const std::wstring& label;
};

// The labels run parallel to module.pins, one per pin at the same index, and the order of the pins
// is kept.
std::vector<LabelledPin> pinsOfSide(const SkeletonModule& module, const std::vector<std::wstring>& labels, bool gui)
{
    std::vector<LabelledPin> side;
    for (std::size_t i = 0; i < module.pins.size(); ++i)
    {
        if (module.pins[i].gui == gui)
            side.push_back({module.pins[i], labels[i]});
    }
    return side;
}

std::string guiSource(const SkeletonModule& module, const std::vector<LabelledPin>& pins, const std::string& base)
{
    const bool drawing = !module.noDrawingEditor;
    const std::string guiClass = base + "Gui";
    Lines out;
    out("#include \"helpers/VornPluginEditor.h\"")();
    out("using namespace vorn;")("using namespace vorn::editor;");
    if (drawing)
        out("using namespace vorn::editor;")("using namespace vorn::drawing;");
    out()("class " + guiClass + " final : public " + (drawing ? "PluginEditor" : "PluginEditorNoGui"))("{");
    for (const LabelledPin& p : pins)
    {
        const std::string pinVar = utf8(MakePinVarName(p.label));
        out(" \tvoid onSet" + utf8(MakeFuncName(p.label)) + "()")("\t{")("\t\t// " + pinVar + " changed")("\t}")();
        out(" \tPin<" + guiTypeWord(p.pin.datatype) + "> " + pinVar + ";");
    }
    out()("public:")("\t" + guiClass + "()")("\t{")("\t}")();
    if (drawing)
    {
        out("\tReturnCode render(vorn::drawing::api::IDeviceContext *drawingContext) override")("\t{");
        out("\t\tGraphics g(drawingContext);")();
        out("\t\tauto textFormat = g.getFactory().createTextFormat();");
        out("\t\tauto brush = g.createSolidColorBrush(Colors::Red);")();
        out("\t\tg.drawTextU(\"Hello World!\", textFormat, bounds, brush);")();
        out("\t\treturn ReturnCode::Ok;")("\t}");
    }
    out("};")()("namespace")("{");
    // With an audio part, the module's XML stands in the audio source and the GUI class registers
    // by id alone; that id must equal the one SkeletonModuleOf passes for the XML, and both come
    // from MakeModuleId. A module with no audio part carries the XML here.
    if (module.hasAudio)
        out("\tauto r = vorn::Register<" + guiClass + ">::withId(L\"" + utf8(MakeModuleId(module.name)) + "\");");
    else
        out("auto r = Register<" + guiClass + ">::withXml(R\"XML(").block(module.xmlText)(")XML\");");
    out("}");
    return out.take();
}

std::string audioSource(const SkeletonModule& module, const std::vector<LabelledPin>& pins, const std::string& base)
{
    // Decides both whether subProcess is written and whether onSetPins selects it, so the
    // generated code can't name a method it lacks.
    bool anyAudio = false;
    for (const LabelledPin& p : pins)
        anyAudio = anyAudio || p.pin.datatype == DT_AUDIO;

    Lines out;
    out("#include \"Processor.h\"")()("using namespace vorn;")();
    out("struct " + base + " final : public Processor")("{");
    for (const LabelledPin& p : pins)
        out("\t" + audioTypeWord(p.pin.datatype) + (p.pin.input ? "In" : "Out") + "Pin " +
            utf8(MakePinVarName(p.label)) + ";");
    out()("\t" + base + "()")("\t{")("\t}")();
    if (anyAudio)
    {
        out("\tvoid subProcess( int sampleFrames )")("\t{")("\t\t// get pointers to in/output buffers.");
        for (const LabelledPin& p : pins)
        {
            if (p.pin.datatype == DT_AUDIO)
                out("\t\tauto " + utf8(MakeVarName(p.label)) + " = getBuffer(" + utf8(MakePinVarName(p.label)) + ");");
        }
        out()("\t\tfor( int s = sampleFrames; s > 0; --s )")("\t\t{")("\t\t\t// TODO: Signal processing goes here.")();
        out("\t\t\t// Increment buffer pointers.");
        for (const LabelledPin& p : pins)
        {
            if (p.pin.datatype == DT_AUDIO)
                out("\t\t\t++" + utf8(MakeVarName(p.label)) + ";");
        }
        out("\t\t}")("\t}")();
    }
    out("\tvoid onSetPins() override")("\t{");
    // Cleared by the first matching pin, so the heading comment is written once, and not at all
    // when no pin matches.
    bool firstInput = true;
    for (const LabelledPin& p : pins)
    {
        if (!p.pin.input || p.pin.datatype == DT_MIDI)
            continue;
        if (std::exchange(firstInput, false))
            out("\t\t// Check which pins are updated.");
        const std::string test = p.pin.datatype == DT_AUDIO ? ".isStreaming()" : ".isUpdated()";
        out("\t\tif( " + utf8(MakePinVarName(p.label)) + test + " )")("\t\t{")("\t\t}");
    }
    bool firstOutput = true;
    for (const LabelledPin& p : pins)
    {
        if (p.pin.input || p.pin.datatype != DT_AUDIO)
            continue;
        if (std::exchange(firstOutput, false))
            out()("\t\t// Set state of output audio pins.");
        out("\t\t" + utf8(MakePinVarName(p.label)) + ".setStreaming(true);");
    }
    if (anyAudio)
        out()("\t\t// Set processing method.")("\t\tsetSubProcess(&" + base + "::subProcess);");
    out("\t}")("};")()("namespace")("{");
    // The XML sits in a raw string with the delimiter XML, so its quotes and backslashes need no
    // escaping; the text itself must not contain the closing sequence )XML".
    out("auto r = Register<" + base + ">::withXml(R\"XML(").block(module.xmlText)(")XML\");");
    out("}");
    return out.take();
}

std::string helpPage(const SkeletonModule& module, const std::vector<std::wstring>& labels)
{
    const std::string title = utf8(module.title);
    Lines out;
    out(kXhtmlDoctype)("<link rel=\"stylesheet\" type=\"text/css\" href=\"mv_topic.css\"/>");
    out(std::string("<html xmlns=\"") + kXhtmlNamespace + "\" >")("<head>")("    <title>" + title + "</title>");
    out("</head>")("<body>")("<h2>" + title + "</h2>")("<p>Does whatever.</p>")("<h2>Pins</h2>")("<ul>");
    for (const std::wstring& label : labels)
        out("\t<li><b>" + utf8(label) + "</b></li>");
    out("</ul>")("</body>")("</html>");
    return out.take();
}

// The source names must match those BuildModuleSkeleton writes, so both add the same endings to
// the same base: "Gain" gives Gain.cpp and GainGui.cpp.
std::string moduleCMake(const SkeletonModule& module, const std::string& base)
{
    Lines out;
    out("cmake_minimum_required(VERSION 3.30)")()("project(" + base + ")")();
    out("vorn_plugin(")("\tPROJECT_NAME ${PROJECT_NAME}");
    if (module.hasAudio)
        out("\tHAS_DSP");
    if (module.hasGui)
        out("\tHAS_GUI");
    out("\tSOURCE_FILES");
    if (module.hasAudio)
        out("\t  " + base + ".cpp");
    if (module.hasGui)
        out("\t  " + base + "Gui.cpp");
    out(")");
    return out.take();
}

void declareSdk(Lines& out, const SdkSource& sdk)
{
    out("FetchContent_Declare(")(std::string("  ") + sdk.name);
    out(std::string("  GIT_REPOSITORY ") + sdk.repository)(std::string("  GIT_TAG ") + sdk.revision);
    out(std::string("  SOURCE_SUBDIR ") + sdk.sourceSubdir)(")");
}

// The message a path gives when it prints itself to a stream: quoted, with inner
// quotes and backslashes escaped.
std::wstring printedPath(const fs::path& path)
{
    std::ostringstream text;
    text << path;
    return Utf8ToWstring(text.str());
}

void show(CUG& module, const std::wstring& text, int flags)
{
    if (DocumentApplication* application = module.Application())
        application->MvMessageBox(text.c_str(), L"", flags);
}

// One level, as the generator never makes more than the two folders it names.
bool makeFolder(const fs::path& folder, std::string& why)
{
    // An existing folder is accepted, so a second module can go into the same project.
    // create_directory may return false with no error set, and the fixed text covers that case.
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    if (fs::create_directory(folder, ec))
        return true;
    why = ec ? ec.message() : "not a folder";
    return false;
}

} // namespace

// ---- identifier rules ----

std::wstring ModuleIdToFilename(const std::wstring& text)
{
    // Keeps ASCII letters, digits, underscores and spaces, then joins the words with capitals: "my
    // low-pass 2" is first cut to "my lowpass 2" and becomes "MyLowpass2". A name such as "--"
    // gives an empty text, which BuildModuleSkeleton rejects.
    std::wstring kept;
    for (const wchar_t c : text)
    {
        const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
        if (letter || (c >= L'0' && c <= L'9') || c == L'_' || c == L' ')
            kept += c;
    }
    std::wstring result;
    bool startOfWord = true;
    for (const wchar_t c : kept)
    {
        if (c == L' ')
        {
            startOfWord = true;
            continue;
        }
        // The filter above leaves ASCII here, so toupper gets values it is defined for; letters
        // later in a word keep their case.
        result += startOfWord ? static_cast<wchar_t>(std::toupper(static_cast<int>(c))) : c;
        startOfWord = false;
    }
    return result;
}

std::wstring MakeFuncName(const std::wstring& label)
{
    // Spaces go first, so "Pan Law" and "PanLaw" give the same name; SkeletonPinLabels compares
    // labels without spaces to catch exactly this.
    std::wstring name = RemoveSpaces(label);
    MakeLegalVariableName(name);
    return name;
}

std::wstring MakeVarName(const std::wstring& label)
{
    std::wstring name = MakeFuncName(label);
    // tolower is defined for unsigned char values and EOF, so a first character outside ASCII is
    // left alone; an empty name has no first character to change.
    if (!name.empty() && static_cast<uint32_t>(name[0]) < 128u)
        name[0] = static_cast<wchar_t>(std::tolower(static_cast<int>(name[0])));
    return name;
}

std::wstring MakePinVarName(const std::wstring& label)
{
    // The prefix keeps a pin member apart from the local buffer variable that audioSource names
    // with MakeVarName: "Left" gives pinLeft and left.
    return L"pin" + MakeFuncName(label);
}

std::wstring MakeModuleId(const std::wstring& name)
{
    return L"My " + name;
}

std::wstring MakePN(const std::wstring& label)
{
    // Unlike in MakeFuncName, spaces are not removed first but left to MakeLegalVariableName.
    std::wstring name = label;
    MakeLegalVariableName(name);
    return L"PN_" + Uppercase(std::move(name));
}

// ---- file utilities ----

std::string WriteFileFromString(const fs::path& path, const std::wstring& text)
{
    const std::string bytes = WStringToUtf8(text);
    return replaceFileAtomically(path, bytes.data(), bytes.size());
}

std::string TpCopyFile(const std::wstring& sourceFolder, const std::wstring& destinationFolder,
                       const std::wstring& fileName)
{
    const auto join = [&fileName](const std::wstring& folder) {
        const bool separated = !folder.empty() && (folder.back() == L'/' || folder.back() == L'\\');
        return widePath(separated ? folder + fileName : folder + L"/" + fileName);
    };
    const fs::path from = join(sourceFolder);
    const fs::path to = join(destinationFolder);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec ? "can't copy " + from.string() + " to " + to.string() + ": " + ec.message() : std::string();
}

std::string CopyFileWithReplace(const fs::path& source, const fs::path& destination, const std::string& search,
                                const std::string& replacement)
{
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr)
        return "can't open " + source.string() + ": " + std::strerror(errno);
    std::string copied;
    // fgets stops after a line feed or 511 characters, so a piece is one line or part of a longer
    // one; the first match in a piece is replaced.
    char piece[512];
    while (std::fgets(piece, sizeof(piece), in) != nullptr)
    {
        std::string text(piece);
        // An empty search text would be found at position 0 and put the replacement before every
        // piece, so it counts as no match and the text is copied unchanged.
        if (const std::size_t at = search.empty() ? std::string::npos : text.find(search); at != std::string::npos)
            text.replace(at, search.size(), replacement);
        copied += text;
    }
    // fgets returns null both at the end and on an error, so the stream is asked which it was
    // before it is closed. A failed read returns before the destination is touched.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        return "can't read " + source.string();
    return replaceFileAtomically(destination, copied.data(), copied.size());
}

std::string CopyFileWithReplace(const fs::path& source, const fs::path& destination, const std::wstring& search,
                                const std::wstring& replacement)
{
    return CopyFileWithReplace(source, destination, WStringToUtf8(search), WStringToUtf8(replacement));
}

// ---- the generator ----

std::vector<std::wstring> SkeletonPinLabels(const std::vector<SkeletonPin>& pins)
{
    // Labels must give distinct member names within one generated class. Example on one side: an
    // input, an output and an input, all named "Signal", become "Signal", "Signal Out" and "Signal
    // 2". A further output "Signal" first tries "Signal Out", clashes again and becomes "Signal
    // 3".
    std::vector<std::wstring> labels(pins.size());
    std::vector<std::size_t> guiList;
    std::vector<std::size_t> audioList;
    for (std::size_t i = 0; i < pins.size(); ++i)
    {
        const SkeletonPin& pin = pins[i];
        // GUI and audio pins go into different classes, so the same label may appear on both
        // sides.
        std::vector<std::size_t>& list = pin.gui ? guiList : audioList;
        std::wstring label = pin.name;
        int counter = 0;
        // A changed label is checked again against the whole list, since it may now equal another
        // earlier one. The loop ends because counter rises with each clash and so gives a new
        // number to try.
        for (bool clash = true; clash;)
        {
            clash = false;
            const std::wstring compact = RemoveSpaces(label);
            for (const std::size_t earlier : list)
            {
                if (RemoveSpaces(labels[earlier]) != compact)
                    continue;
                // The direction is tried on the first clash alone, and just when the two pins
                // differ in it; later tries start again from the pin's own name, so suffixes don't
                // pile up.
                if (counter == 0 && pins[earlier].input != pin.input)
                    label += pin.input ? L" In" : L" Out";
                else
                    label = pin.name + L" " + std::to_wstring(counter + 2);
                ++counter;
                clash = true;
                break;
            }
        }
        labels[i] = std::move(label);
        list.push_back(i);
    }
    return labels;
}

SkeletonModule SkeletonModuleOf(CUG& module, const std::wstring& name)
{
    SkeletonModule result;
    result.name = name;
    result.title = module.GetName();
    // The pins show which parts the module has; the description below can add a part that has no
    // pins, but not take one away.
    for (const auto& plug : module.plugs())
    {
        result.pins.push_back({plug->getName(), plug->GetDirection() == DR_IN, plug->getDatatype(), plug->isUiPlug()});
        result.hasGui = result.hasGui || result.pins.back().gui;
        result.hasAudio = result.hasAudio || !result.pins.back().gui;
    }
    if (Module_Info* description = module.moduleType)
    {
        const bool describedGui = (module.GetFlags() & CF_FLAGS::PANEL_VIEW) != 0 || description->hasGuiPart;
        result.hasGui = result.hasGui || describedGui;
        result.hasAudio = result.hasAudio || description->hasDspModule();
        result.noDrawingEditor = describedGui && description->gui_object_non_visible();

        tinyxml2::XMLDocument xml;
        xml.InsertEndChild(xml.NewDeclaration());
        // Passes the new module's id and name; the id is the same one guiSource writes into its
        // withId call.
        ExportModuleInfo(description, &xml, EXPORT_MODULE_SKELETON, utf8(MakeModuleId(name)), utf8(name));
        tinyxml2::XMLPrinter printer;
        xml.Print(&printer);
        // Copied into the result here, because the printer owns the buffer CStr returns and goes
        // away at the end of this block.
        result.xmlText = printer.CStr();
    }
    return result;
}

SkeletonTexts SkeletonTextsFor(const SkeletonModule& module)
{
    const std::string base = utf8(ModuleIdToFilename(module.name));
    // Made once for all pins, so the sources and the help page agree on the labels. The list must
    // live until the sources are built, as LabelledPin refers into it.
    const std::vector<std::wstring> labels = SkeletonPinLabels(module.pins);
    SkeletonTexts texts;
    // A text left empty later tells BuildModuleSkeleton to write no such file.
    if (module.hasGui)
        texts.gui = guiSource(module, pinsOfSide(module, labels, true), base);
    if (module.hasAudio)
        texts.audio = audioSource(module, pinsOfSide(module, labels, false), base);
    texts.help = helpPage(module, labels);
    texts.moduleCMake = moduleCMake(module, base);
    return texts;
}

std::string SkeletonProjectCMake(const std::wstring& baseName)
{
    Lines out;
    out("cmake_minimum_required(VERSION 3.30)")();
    out("set(CMAKE_CONFIGURATION_TYPES \"Debug;Release\" CACHE STRING \"\") ");
    out("set(CMAKE_OSX_DEPLOYMENT_TARGET \"10.15\" CACHE STRING \"Minimum OS X deployment version\")");
    out("set(CMAKE_OSX_ARCHITECTURES \"x86_64;arm64\" CACHE STRING \"Build architectures for Mac OS X\")");
    out("set(MV_LOCAL_BUILD FALSE CACHE BOOL \"Execute extra build steps for developers machine\")")();
    out("# This is for macOS commandline only, because it uses a single-target generator. for other targets, ref: "
        "target_compile_definitions");
    out("# this point of this is to ensure NDEBUG macro is set");
    out("if(NOT GENERATOR_IS_MULTI_CONFIG)")("if(NOT CMAKE_BUILD_TYPE)")("    set(CMAKE_BUILD_TYPE Release)");
    out("endif()")("endif()")();
    out("include(FetchContent)")();
    out("# Download the Morvalent SDKs");
    out("#note: SOURCE_SUBDIR is a subfolder with NO cmake file (so we don't needlessly include the VORN examples)");
    declareSdk(out, kPluginSdk);
    // FetchContent sets vorn_SOURCE_DIR and its like when an SDK is made available, so these calls
    // must come before the lines that use those variables.
    out()("FetchContent_MakeAvailable(vorn)")();
    declareSdk(out, kGuiSdk);
    out("FetchContent_MakeAvailable(vorn_ui)")("set(VORN_UI_SDK ${vorn_ui_SOURCE_DIR})")();
    declareSdk(out, kModuleSdk);
    out()("FetchContent_MakeAvailable(morvalentsdk)")();
    out("project(MyModules)")();
    out("enable_testing()")();
    out("set(mv_sdk_folder")("\t${morvalentsdk_SOURCE_DIR}/mv_sdk3")("    )");
    out("set(mv_shared_folder")("    ${morvalentsdk_SOURCE_DIR}/shared")("    )")();
    out("set(sdk_folder ${mv_sdk_folder})")();
    out("set(VORN_SDK")("\t${vorn_SOURCE_DIR}")("    )")("\t");
    out("include_directories(")("    ${mv_sdk_folder}")("    ${mv_shared_folder}")("    )")();
    out("set(CMAKE_CXX_STANDARD 20)")();
    out("add_definitions(-D_UNICODE)")("add_definitions(-DMV_TARGET_MVM)")();
    out("if (MSVC)")("    # Floating Point Model: Fast (/fp:fast)")("    # Buffer Security Check: No (/GS-)");
    out("    set(CMAKE_CXX_FLAGS \"${CMAKE_CXX_FLAGS} /fp:fast /GS-\")")("endif()")();
    out("if(APPLE)")("    set(CMAKE_CXX_FLAGS \"${CMAKE_CXX_FLAGS} -ffast-math\")")("endif()")();
    out("include(${morvalentsdk_SOURCE_DIR}/plugin_helper.cmake)")("include(${vorn_SOURCE_DIR}/vorn_plugin.cmake)")();
    // The folder name has to be the one BuildModuleSkeleton creates, so both use the result of
    // ModuleIdToFilename.
    out("# Add you own modules here. One folder per module.")("add_subdirectory(\"" + utf8(baseName) + "\")");
    return out.take();
}

void BuildModuleSkeleton(CUG& module, const std::wstring& name)
{
    const std::wstring base = ModuleIdToFilename(name);
    if (base.empty())
    {
        // The module folder would be the project folder itself.
        show(module, L"The name \"" + name + L"\" gives no file name: use letters or digits in it.", kErrorBox);
        return;
    }
    const fs::path projectFolder = BundleInfo::instance().getUserDocumentFolder() / "new_module";
    const fs::path moduleFolder = projectFolder / utf8(base);
    // The project folder comes first, since makeFolder doesn't create missing parents.
    for (const fs::path& folder : {projectFolder, moduleFolder})
    {
        std::string why;
        if (!makeFolder(folder, why))
        {
            show(module, L"Can't create the folder " + printedPath(folder) + L": " + Utf8ToWstring(why), kErrorBox);
            return;
        }
    }

    const SkeletonTexts texts = SkeletonTextsFor(SkeletonModuleOf(module, name));
    // Holds pointers to the texts, so texts and projectText must outlive the writing loop. The
    // module's own files are written on every run, replacing earlier ones of the same name.
    std::vector<std::pair<fs::path, const std::string*>> files;
    if (!texts.gui.empty())
        files.emplace_back(moduleFolder / (utf8(base) + "Gui.cpp"), &texts.gui);
    if (!texts.audio.empty())
        files.emplace_back(moduleFolder / (utf8(base) + ".cpp"), &texts.audio);
    files.emplace_back(moduleFolder / (utf8(base) + ".htm"), &texts.help);
    files.emplace_back(moduleFolder / "CMakeLists.txt", &texts.moduleCMake);
    const fs::path projectCMake = projectFolder / "CMakeLists.txt";
    // symlink_status looks at a link itself, so a project file that is a link counts as present
    // even when its target is missing.
    std::error_code ec;
    const std::string projectText = SkeletonProjectCMake(base);
    // Written once: it names the first module, and the user adds the others by hand.
    if (!fs::exists(fs::symlink_status(projectCMake, ec)))
        files.emplace_back(projectCMake, &projectText);

    // One failure doesn't stop the rest: the reasons are gathered and shown in a single message.
    std::wstring failures;
    for (const auto& [path, text] : files)
    {
        const std::string why = replaceFileAtomically(path, text->data(), text->size());
        if (!why.empty())
            failures += L"\n" + Utf8ToWstring(why);
    }
    if (!failures.empty())
        show(module, L"These files of the module project were not written:" + failures, kErrorBox);
    else
        show(module, L"Project Written to :" + printedPath(moduleFolder), kReportBox);
}

void installModuleSkeletonWriter()
{
    // Installed as a function pointer, so BuildModuleSkeleton must keep the signature that
    // setSkeletonCodeWriter takes.
    setSkeletonCodeWriter(&BuildModuleSkeleton);
}
