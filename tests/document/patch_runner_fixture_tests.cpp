// Writes the engine patch of a small document built from the real module
// database; the patch runner then plays it (test patch_runner_document).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <tinyxml.h>

#include "document_fixture.h"
#include "modules/BuiltInModules.h"

namespace
{
// Creates a module of a built-in kind and puts it into the container. Gives null for an unknown
// id, which the test turns into a failure.
CUG* addBuiltIn(CContainer* into, const wchar_t* id)
{
    Module_Info* info = CModuleFactory::Instance()->GetById(id);
    if (!info)
        return nullptr;
    // The kind needs its pins before an object is made from it. The check keeps a kind that
    // already has them from being set up again.
    if (info->dspPins.empty())
        info->SetupPlugs();
    CDocOb* object = CreateDocObject(info);
    into->addToContainer(object);
    return dynamic_cast<CUG*>(object);
}

/// The module's audio-side pin with that engine index.
IPlug* enginePin(CUG* module, int index)
{
    // Position in the module and engine index can differ, because GUI pins and unused spares take
    // a position but are skipped here. Gives null if no pin has the index.
    for (int i = 0; i < module->plugCount(); ++i)
    {
        IPlug* pin = module->GetPlug(i);
        if (!pin->isUiPlug() && !pin->isUnusedSpare() && module->getRuntimePinIndex(pin, true) == index)
            return pin;
    }
    return nullptr;
}
} // namespace

TEST(DocumentEnginePatch, OscillatorIntoWaveRecorderIsWrittenForTheRunner)
{
    linkBuiltInModules();
    DocumentServicesScope services(nullptr);
    // Sets up the pins of these two kinds before OnNewDocument() builds the document.
    for (const wchar_t* id : {L"Container", L"IO Mod"})
    {
        Module_Info* info = CModuleFactory::Instance()->GetById(id);
        ASSERT_NE(info, nullptr) << id;
        if (info->dspPins.empty())
            info->SetupPlugs();
    }
    RecordingApplication app;
    MorvalentDoc doc;
    doc.setApplication(&app);
    ASSERT_TRUE(doc.OnNewDocument());
    CUG* oscillator = addBuiltIn(doc.root(), L"Oscillator");
    CUG* recorder = addBuiltIn(doc.root(), L"Wave Recorder");
    ASSERT_NE(oscillator, nullptr);
    ASSERT_NE(recorder, nullptr);

    IPlug* out = nullptr;
    // Stops at the first audio output, so later ones cannot replace it.
    for (int i = 0; i < oscillator->plugCount() && !out; ++i)
    {
        IPlug* pin = oscillator->GetPlug(i);
        if (!pin->isUiPlug() && pin->GetDirection() == DR_OUT && pin->getDatatype() == DT_AUDIO)
            out = pin;
    }
    ASSERT_NE(out, nullptr);
    ASSERT_NE(enginePin(recorder, 0), nullptr);
    ASSERT_NE(doc.root()->AddLine(out, enginePin(recorder, 0), -1), nullptr);
    // The file to record into and the recorder's time limit.
    ASSERT_NE(enginePin(recorder, 2), nullptr);
    ASSERT_NE(enginePin(recorder, 4), nullptr);
    enginePin(recorder, 2)->SetDefault(L"document_recording.wav");
    enginePin(recorder, 4)->SetDefault(L"0.25");

    TiXmlDocument patch;
    auto* document = new TiXmlElement("Document");
    patch.LinkEndChild(document);
    auto* dsp = new TiXmlElement("DSP");
    document->LinkEndChild(dsp);
    // The flags are static and apply to whatever is exported next, so they are set just before the
    // engine patch is written and cleared straight after it.
    CDocOb::exportFlags = 0x2001;
    doc.root()->ExportXml(dsp, EXPORT_ENGINE_PATCH);
    CDocOb::exportFlags = 0;

    TiXmlElement* root = dsp->FirstChildElement("Module");
    ASSERT_NE(root, nullptr);
    // Counts the modules directly inside the root: the oscillator and the recorder give 2.
    int modules = 0;
    for (TiXmlElement* m = root->FirstChildElement("Modules")->FirstChildElement("Module"); m; m = m->NextSiblingElement())
        ++modules;
    EXPECT_EQ(modules, 2);
    ASSERT_NE(root->FirstChildElement("Lines")->FirstChildElement("Line"), nullptr);
    // The runner's test names where it reads the patch; a run by hand writes into a temporary folder.
    const char* wanted = std::getenv("MORVALENT_ENGINE_PATCH_FILE");
    // An empty variable is treated like an unset one, as an empty path could not be written to.
    const std::filesystem::path file =
        wanted != nullptr && *wanted != '\0' ? std::filesystem::path(wanted)
                                               : std::filesystem::temp_directory_path() / "patch_runner_document.xml";
    ASSERT_TRUE(patch.SaveFile(file.c_str())) << file;
    // Removes just the temporary file. A file whose name was given must stay, because the runner
    // reads it after this program has ended.
    if (wanted == nullptr || *wanted == '\0')
        std::filesystem::remove(file);
}
