#pragma once

// A design ready for a plug-in export: the document tests' module database and
// document, held by a headless application (its message boxes print to standard
// output and are kept with their flags), a home of its own for <documents>, and
// a stand-in Vorn template where the export looks for it, beside this program.

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MorvalentApp.h"
#include "export/ExportAsPlugin.h"
#include "export/ExportPreparation.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "parameters/patch_manager_fixture.h"

/// The application of the export tests: headless, keeping each box it was asked to show.
class ExportTestApp : public MorvalentApp
{
public:
    struct Box
    {
        std::wstring text;
        std::wstring caption;
        int flags;
    };

    ExportTestApp() { headless = true; }

    using MorvalentApp::MvMessageBox;
    int MvMessageBox(const wchar_t* text, const wchar_t* caption, int flags) override
    {
        boxes.push_back({text ? text : L"", caption ? caption : L"", flags});
        return MorvalentApp::MvMessageBox(text, caption, flags);
    }
    void DeferredMessageBox(const wchar_t* text, int flags) override
    {
        deferred.push_back({text ? text : L"", L"", flags});
        MorvalentApp::DeferredMessageBox(text, flags);
    }

    std::vector<Box> boxes;
    std::vector<Box> deferred;
};

class PluginExportTest : public PatchManagerTest
{
protected:
    PluginExportTest()
    {
        codeKind(factory, L"Keys", 0, {pin(L"MIDI Out", DR_OUT, DT_MIDI)});
        doc.setApplication(&application);
    }
    ~PluginExportTest() override { doc.setApplication(&app); }

    void SetUp() override
    {
        home.SetUp();
        templateFile = BundleInfo::instance().getBundleContentsFolder() / "Resources" / "templates" / "mv_vorn_64.dat";
        Home::writeFile(templateFile, templateBytes);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove(templateFile, ignored);
        home.TearDown();
    }

    /// A container named "Synth" whose audio outputs (and inputs) carry the names, with a MIDI input when asked.
    CContainer* design(const std::vector<std::wstring>& outputs, bool midiIn,
                       const std::vector<std::wstring>& inputs = {})
    {
        auto* c = add<CContainer>(L"Container");
        c->SetName(L"Synth");
        for (const std::wstring& name : inputs)
        {
            wire(c->GetIoModule(DR_OUT)->GetSparePlug(), pinNamed(add(L"Gain", c), L"Signal"), c);
            auto* pin = dynamic_cast<CPlug4*>(c->GetPlug(DR_IN, DT_AUDIO, int(&name - inputs.data())));
            EXPECT_NE(pin, nullptr);
            if (pin)
                pin->setName(name);
        }
        for (const std::wstring& name : outputs)
        {
            wire(pinNamed(add(L"Gain", c), L"Out"), c->GetIoModule(DR_IN)->GetSparePlug(), c);
            auto* pin = dynamic_cast<CPlug4*>(c->GetPlug(DR_OUT, DT_AUDIO, int(&name - outputs.data())));
            EXPECT_NE(pin, nullptr);
            if (pin)
                pin->setName(name);
        }
        if (midiIn)
            wire(pinNamed(add(L"Keys"), L"MIDI Out"), c->GetSparePlug());
        return c;
    }

    /// A float parameter of a Gain inside the container, its program-0 value normalised as given.
    PatchParameter_base* parameter(CContainer* c, const std::wstring& name, float normalised)
    {
        PatchParameter_base* p = registered(add(L"Gain", c), 0, DT_FLOAT, name);
        p->SetValueRaw(FT_NORMALIZED, &normalised, sizeof(normalised), 0, 0);
        return p;
    }

    /// preExport and a kind-6 export, with what it printed in `output`.
    bool exportDesign(int kind = 6, std::wstring presetsFolder = L"")
    {
        preExport(&doc);
        testing::internal::CaptureStdout();
        const bool exported = ExportAsPlugin(&doc, kind, std::move(presetsFolder));
        output = testing::internal::GetCapturedStdout();
        root = doc.root(); // the export rebuilds the design
        return exported;
    }

    std::filesystem::path documents() const { return home.root / "home"; }
    std::filesystem::path bundle(const std::string& name = "Synth") const
    {
        return documents() / "Morvalent Projects" / "Vorn Export" / (name + ".vorn");
    }
    /// A document of the exported bundle.
    std::string resource(const std::string& name) const
    {
        return Home::readFile(bundle() / "Contents" / "Resources" / name);
    }
    /// The messages shown with flags 16, in order.
    std::vector<std::wstring> errors() const
    {
        std::vector<std::wstring> texts;
        for (const auto& box : application.boxes)
        {
            if (box.flags == 16)
                texts.push_back(box.text);
        }
        return texts;
    }

    using Home = OwnedHomeSandbox;
    Home home;
    ExportTestApp application;
    std::filesystem::path templateFile;
    std::string templateBytes = std::string("stand-in Vorn binary\0\x01\x02", 23);
    std::string output;
};

/// The element's attribute names in document order.
inline std::vector<std::string> attributeNames(const TiXmlElement* element)
{
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = element ? element->FirstAttribute() : nullptr; a; a = a->Next())
        names.emplace_back(a->Name());
    return names;
}
