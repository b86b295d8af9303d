/*
 * Builds a few small designs in a headless application, exports each as a plug-in bundle and keeps
 * the bundles for the tests of this program. exportedDesigns() does the work on its first call:
 * makeDesigns() creates a temporary folder and one Exporter, which opens an empty document per
 * design, lets a build function fill it, exports it and copies the bundle out. The folder is
 * removed when the program exits.
 */
#include "export/runtime/exported_designs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/MorvalentApp.h"
#include "app/app_fixture.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "document/PlugIO4.h"
#include "document/plug4.h"
#include "engine/IO_None.h"
#include "export/ExportAsPlugin.h"
#include "export/ExportPreparation.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace vorn_host
{
namespace
{
using Sandbox = OwnedHomeSandbox;

/// A container with the unused spare pin its I/O pins grow from (the program's description has only the four fixed pins).
CContainer* addContainer(CContainer* into, const wchar_t* name);

// Null means an unknown id, an object that could not be made, or one that is not a T. In the last
// case the object is already in the container.
template <typename T = CUG> T* add(CContainer* into, const wchar_t* id)
{
    Module_Info* description = CModuleFactory::Instance()->GetById(id);
    CDocOb* object = description ? CreateDocObject(description) : nullptr;
    if (!object)
        return nullptr;
    into->addToContainer(object);
    return dynamic_cast<T*>(object);
}

/// Wires `source` to a new audio output of the container and names that output.
bool addOutput(CContainer* container, IPlug* source, const wchar_t* name, int index)
{
    CUG* io = container->GetIoModule(DR_IN);
    IPlug* spare = io ? io->GetSparePlug() : nullptr;
    if (!source || !spare || !container->AddLine(source, spare, -1))
    {
        ADD_FAILURE() << "cannot wire output " << index << (source ? "" : ": no source") << (spare ? "" : ": no spare");
        return false;
    }
    // The index plays no part in the wiring; it only finds the pin that the new line has just
    // created. Callers therefore add outputs in order, starting at 0.
    auto* pin = dynamic_cast<CPlug4*>(container->GetPlug(DR_OUT, DT_AUDIO, index));
    if (!pin)
    {
        // Lists the pins on both sides of the boundary, the container's and its I/O module's, to
        // show where the new one went missing.
        std::string pins;
        for (auto& [dsp, text] : container->GetPlugsText())
            pins += (dsp ? "D:" : "G:") + text + " | ";
        for (auto& [dsp, text] : io->GetPlugsText())
            pins += (dsp ? "ioD:" : "ioG:") + text + " | ";
        ADD_FAILURE() << "no output " << index << " among " << pins;
        return false;
    }
    pin->setName(name);
    return true;
}

CContainer* addContainer(CContainer* into, const wchar_t* name)
{
    auto* container = add<CContainer>(into, L"Container");
    Module_Info* io = CModuleFactory::Instance()->GetById(L"IO Mod");
    InterfaceObject* spare = io ? io->getPinDescriptionById(0) : nullptr;
    if (!container || !spare)
        return nullptr;
    container->SetName(name);
    // Added only when there is none, so a container that already has its spare pin does not get a
    // second one.
    if (!container->GetSparePlug())
        container->AddPlug(container->MakePlug(spare));
    return container;
}

class Exporter
{
public:
    explicit Exporter(fs::path folder) : folder_(std::move(folder))
    {
        // The sandbox is set up before the application exists, so that the application starts with
        // the sandbox as its home.
        home_.SetUp();
        app_ = std::make_unique<TestApp>();
        app_->addAudioDriver(std::make_unique<IO_None>());
        app_->setWindow(&window_);
        testing::internal::CaptureStdout();
        app_->InitInstance();
        testing::internal::GetCapturedStdout();
    }
    ~Exporter()
    {
        // Undoes the constructor in reverse: the application stops and is destroyed while its
        // window and home still exist.
        app_->OnRunStop();
        app_->ExitInstance();
        app_.reset();
        home_.TearDown();
    }

    /// Exports the design that `build` puts into a new document's root; the bundle's copy, or empty with `error`.
    fs::path exportDesign(const std::string& name, const std::function<bool(CContainer*)>& build, std::string& error)
    {
        const fs::path file = home_.root / "songs" / (name + ".morvalent");
        Sandbox::writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">\n"
                                 "<master_container type=\"Container\" handle=\"7\"><modules></modules><lines></lines>"
                                 "</master_container></Document>\n");
        MorvalentDoc* document = app_->OpenDocumentFile(file.wstring().c_str());
        if (!document)
        {
            error = name + ": the empty design does not open";
            return {};
        }
        if (!build(document->root()))
        {
            error = name + ": the design could not be made";
            return {};
        }
        preExport(document);
        // The printed text is kept, since it becomes part of the error when the export fails.
        testing::internal::CaptureStdout();
        const bool exported = ExportAsPlugin(document, 6, L"");
        const std::string output = testing::internal::GetCapturedStdout();
        const fs::path bundle = home_.root / "home" / "Morvalent Projects" / "Vorn Export" / (name + ".vorn");
        std::error_code ec;
        if (!exported || !fs::is_directory(bundle, ec))
        {
            error = name + ": the export failed: " + output;
            return {};
        }
        // The bundle lies in the sandbox, which is torn down with this object, so the caller gets
        // a copy in the lasting folder.
        const fs::path copy = folder_ / bundle.filename();
        fs::copy(bundle, copy, fs::copy_options::recursive, ec);
        if (ec)
            error = name + ": " + ec.message();
        return copy;
    }

private:
    fs::path folder_;
    Sandbox home_;
    TestWindow window_;
    std::unique_ptr<TestApp> app_;
};

bool buildTone(CContainer* root)
{
    CContainer* tone = addContainer(root, L"Tone");
    if (!tone)
        return false;
    CUG* oscillator = add(tone, L"Oscillator");
    EXPECT_NE(oscillator, nullptr);
    // Both outputs take the same oscillator pin, which makes a stereo plug-in with equal channels.
    return oscillator && addOutput(tone, oscillator->GetPlug(std::wstring(L"Audio Out")), L"Out L", 0) &&
           addOutput(tone, oscillator->GetPlug(std::wstring(L"Audio Out")), L"Out R", 1);
}

// Accepts a null module, so builders can pass on the result of add unchecked; the failure is
// recorded here and wire turns the null into false.
IPlug* pinOf(CUG* module, const wchar_t* name)
{
    IPlug* pin = module ? module->GetPlug(std::wstring(name)) : nullptr;
    EXPECT_NE(pin, nullptr) << "no pin " << WStringToUtf8(name);
    return pin;
}

bool wire(CContainer* in, IPlug* from, IPlug* to)
{
    return from && to && in->AddLine(from, to, -1);
}

bool buildGain(CContainer* root)
{
    CContainer* gain = addContainer(root, L"Gain");
    if (!gain)
        return false;
    CUG* oscillator = add(gain, L"Oscillator");
    CUG* multiply = add(gain, L"Multiply");
    CUG* slider = add(gain, L"Slider");
    if (slider)
        slider->SetName(L"Level");
    // The oscillator's signal is multiplied by the slider's, and the product is the only output.
    // The first step that fails ends the chain.
    return wire(gain, pinOf(oscillator, L"Audio Out"), pinOf(multiply, L"Input 1")) &&
           wire(gain, pinOf(slider, L"Signal Out"), pinOf(multiply, L"Input 2")) &&
           addOutput(gain, pinOf(multiply, L"Output"), L"Out", 0);
}

bool buildKeys(CContainer* root)
{
    CUG* midiIn = add(root, L"MIDI In");
    CContainer* keys = addContainer(root, L"Keys");
    // This outer line has to come first: it turns the container's spare pin into a MIDI input,
    // which the I/O module inside then offers as the MIDI pin looked up below.
    if (!keys || !wire(root, pinOf(midiIn, L"MIDI Data"), keys->GetSparePlug()))
        return false;
    CUG* toCv = add(keys, L"MV MIDI to CV 2");
    CUG* io = keys->GetIoModule(DR_OUT);
    IPlug* midi = io ? io->GetPlug(DR_OUT, DT_MIDI, 0) : nullptr;
    EXPECT_NE(midi, nullptr);
    return wire(keys, midi, pinOf(toCv, L"MIDI In")) && addOutput(keys, pinOf(toCv, L"Gate"), L"Gate", 0);
}

bool buildPlugged(CContainer* root)
{
    // The kind comes from a module file, so the file is scanned before add asks for it by id.
    ModuleFactory_Editor::Instance().ScanFile(L"Tests", fs::path(MORVALENT_RUNTIME_FIXTURES) / "RuntimeTone.mvm");
    CContainer* plugged = addContainer(root, L"Plugged");
    CUG* tone = plugged ? add(plugged, L"Runtime Tone") : nullptr;
    EXPECT_NE(tone, nullptr) << "the module file gives no \"Runtime Tone\"";
    return tone && addOutput(plugged, pinOf(tone, L"Out"), L"Out", 0);
}

ExportedDesigns makeDesigns()
{
    ExportedDesigns designs;
    std::string pattern = (fs::temp_directory_path() / "morvalent-vorn-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        designs.error = "no temporary folder";
        return designs;
    }
    designs.folder = pattern;
    // One application serves all the exports. It is gone when this function returns, while the
    // copied bundles stay in the folder.
    Exporter exporter(designs.folder);
    designs.tone = exporter.exportDesign("Tone", buildTone, designs.error);
    // The error text decides whether to go on, so the first failure is the one reported and the
    // later designs keep their default paths.
    if (designs.error.empty())
        designs.gain = exporter.exportDesign("Gain", buildGain, designs.error);
    if (designs.error.empty())
        designs.keys = exporter.exportDesign("Keys", buildKeys, designs.error);
    if (designs.error.empty())
        designs.plugged = exporter.exportDesign("Plugged", buildPlugged, designs.error);
    return designs;
}

ExportedDesigns* made = nullptr;

void removeDesigns()
{
    // Runs at program exit, where a file that cannot be removed must not raise an exception.
    std::error_code ignored;
    if (made && !made->folder.empty())
        fs::remove_all(made->folder, ignored);
}
} // namespace

const ExportedDesigns& exportedDesigns()
{
    // A failed attempt is kept as well: later callers get the same error instead of a new round of
    // exports.
    if (!made)
    {
        // Allocated and not deleted, so that the exit handler can still read the folder's path.
        made = new ExportedDesigns(makeDesigns());
        std::atexit(removeDesigns);
    }
    return *made;
}

fs::path copyBundle(const fs::path& bundle)
{
    static int copies = 0;
    // The counter is shared by all bundles, so no two calls use the same folder: a first call for
    // Tone.vorn gives copies/Tone_1/Tone.vorn, and a next one for Gain.vorn gives
    // copies/Gain_2/Gain.vorn. The bundle keeps its own file name.
    const std::string stem = bundle.stem().string() + "_" + std::to_string(++copies);
    const fs::path copy = bundle.parent_path() / "copies" / stem / bundle.filename();
    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    // Reuses the error code: if the parent folders could not be made, this copy fails too, and the
    // caller gets an empty path.
    fs::copy(bundle, copy, fs::copy_options::recursive, ec);
    return ec ? fs::path() : copy;
}

} // namespace vorn_host
