/*
 * Builds the small world the document tests run in. DocumentServicesScope installs the
 * process-wide makers and the module factory, and puts them back afterwards. DocumentTest then
 * registers a few module kinds, creates a root container from one of them and attaches logs to the
 * application and the root. Tests call add to make modules and wire to connect them, and read the
 * results from the logs, the child lists or the exported data. The makers must be in place before
 * an object is created, which the order of the fixture's members ensures.
 */
#pragma once

// A document in memory for the document tests: a module database of their own
// (the container, IO module and wire kinds from code, the rest from description
// XML), the document layer's makers installed, and an application that records
// what reaches it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/DocumentApplication.h"
#include "document/InstallDocumentServices.h"
#include "document/MorvalentDoc.h"
#include "document/PlugIO4.h"
#include "document/plug4.h"
#include "parameters/PatchManagerDocument.h"
#include "registry/IPlugDescriptionDecorator.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/UgDatabase.h"

/// Records every code a notifier sends.
struct NotificationLog : Notifiable
{
    std::vector<std::pair<int, void*>> codes;

    void OnNotify(Notifier* sender, int32_t code, void* data) override
    {
        codes.emplace_back(code, data);
        // A sender that is going away is let go at once, so the log keeps no tie to it while the
        // codes it recorded stay readable.
        if (code == Notifier::GoingAwayCode)
            sender->UnRegisterObserver(this);
    }
    int count(int code) const
    {
        // Counts by code alone and ignores the data pointer, so two modules that send the same
        // code count as two.
        int n = 0;
        for (auto& entry : codes)
            n += entry.first == code ? 1 : 0;
        return n;
    }
};

struct RecordingApplication : DocumentApplication
{
    int invalidations = 0;
    std::vector<std::pair<CContainer*, int>> openedViews;

    void invalidateDsp() override { ++invalidations; }
    void OpenView(CContainer* container, int viewType) override { openedViews.emplace_back(container, viewType); }
};

/// Restores the process-wide makers and the module database the document objects use.
class DocumentServicesScope
{
public:
    explicit DocumentServicesScope(CModuleFactory* factory)
        : savedMaker(docObjectMaker()), savedPins(pinChainServices()), savedPatchManagers(patchManagerDocument())
    {
        // The old makers were saved in the initialiser list, which runs before this body replaces
        // them. Saving them after this call would keep the new ones.
        installDocumentServices();
        CDocOb::setModuleFactory(factory);
    }
    ~DocumentServicesScope()
    {
        setDocObjectMaker(savedMaker);
        setPinChainServices(savedPins);
        setPatchManagerDocument(savedPatchManagers);
        // The factory pointer is set to null and not to an earlier value, so these scopes cannot
        // be nested: the outer one would lose its factory when the inner one ends.
        CDocOb::setModuleFactory(nullptr);
        // These statics outlive a test. Resetting them here keeps a test that stopped half way
        // from changing how the next one copies, saves or places modules.
        CDocOb::m_copy_container = nullptr;
        CDocOb::serialise_all_mode = false;
        CUG::is_containerizing = false;
        // A test may install a function that refers to its own local variables, which are gone by
        // now, so it must not stay behind.
        CContainer::placementRandom = nullptr;
    }

private:
    DocObjectMaker savedMaker;
    PinChainServices savedPins;
    PatchManagerDocument* savedPatchManagers;
};

// The parameters are ordered so that a plain pin needs only a name, direction and type. The braces
// below follow the order of the struct instead, where default value and metadata come before the
// flags.
inline pin_description pin(const wchar_t* name, EDirection direction, EPlugDataType datatype, int32_t flags = 0,
                           const wchar_t* defaultValue = L"", const wchar_t* metadata = L"")
{
    return {name, static_cast<uint8_t>(direction), static_cast<uint8_t>(datatype), defaultValue, metadata, flags,
            nullptr};
}

constexpr int32_t kIoSpareFlags =
    IO_FLAGS::AUTO_RENAME | IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::CUSTOMISABLE | IO_FLAGS::CONTAINER_IO;

/// A kind registered from code; pins with flag 0x400 are GUI pins. Ids follow the list order per side.
inline Module_Info* codeKind(CModuleFactory& factory, const wchar_t* id, int32_t flags,
                             std::initializer_list<pin_description> pins)
{
    auto* info = new Module_Info(id);
    info->name = id;
    info->flags = flags;
    // GUI and DSP pins are numbered separately. In the Container kind below, the four GUI pins get
    // ids 0 to 3 and Spare, the only DSP pin, gets id 0 although it is fifth in the list.
    int guiId = 0;
    int dspId = 0;
    for (const pin_description& p : pins)
    {
        if (p.flags & IO_FLAGS::UI_PLUG)
        {
            info->guiPins[guiId] = new_InterfaceObjectB(guiId, p);
            ++guiId;
        }
        else
        {
            info->dspPins[dspId] = new_InterfaceObjectB(dspId, p);
            ++dspId;
        }
    }
    // Registered once the pins are filled in, so the factory never holds a half-described kind.
    factory.RegisterModule(info);
    return info;
}

class DocumentTest : public ::testing::Test
{
protected:
    // The members are already built here, so the makers and the factory pointer are set. The kinds
    // must be registered before the root is created, because the root looks up its own kind in the
    // factory.
    DocumentTest()
    {
        codeKind(factory, L"Container", 0x180,
                 {pin(L"Controls on Parent", DR_OUT, DT_BOOL, IO_FLAGS::UI_PLUG),
                  pin(L"Controls on Module", DR_IN, DT_BOOL, IO_FLAGS::UI_PLUG),
                  pin(L"Visible", DR_IN, DT_BOOL, IO_FLAGS::UI_PLUG),
                  pin(L"Ignore Program Change", DR_IN, DT_BOOL, IO_FLAGS::UI_PLUG),
                  pin(L"Spare", DR_IN, DT_AUDIO, kIoSpareFlags, L"0")});
        codeKind(factory, L"IO Mod", 0x104, {pin(L"Spare", DR_IN, DT_AUDIO, kIoSpareFlags, L"0")});
        codeKind(factory, L"Line", 0x1100, {});
        // Pin order matters, since tests also address pins by index. Gain's Out is its third audio
        // pin, index 2, and the engine patch tests expect FromPin=2 for it. Chan in Mixer is index
        // 1.
        factory.RegisterPluginsXml(R"(<PluginList>
            <Plugin id="Gain" name="Gain">
              <Audio>
                <Pin name="Signal" datatype="float" rate="audio" default="5"/>
                <Pin name="Level" datatype="float" default="0.5"/>
                <Pin name="Out" datatype="float" rate="audio" direction="out"/>
                <Pin name="Mode" datatype="enum" metadata="A,B,C" default="2"/>
                <Pin name="Count" datatype="int"/>
                <Pin name="Big" datatype="int64"/>
                <Pin name="Label" datatype="string"/>
                <Pin name="MIDI" datatype="midi"/>
              </Audio>
              <GUI>
                <Pin name="Knob" datatype="float"/>
                <Pin name="Knob Out" datatype="float" direction="out"/>
              </GUI>
            </Plugin>
            <Plugin id="Mixer" name="Mixer">
              <Audio>
                <Pin name="Master" datatype="float" rate="audio"/>
                <Pin name="Chan" datatype="float" rate="audio" autoDuplicate="true" autoRename="true"/>
                <Pin name="Out" datatype="float" rate="audio" direction="out"/>
              </Audio>
            </Plugin>
          </PluginList>)");

        root = new CContainer(factory.GetById(L"Container"));
        doc.setRoot(root);
        doc.setApplication(&app);
        doc.loaded = true;
        root->Initialise(false);
        // The logs are attached last, so what the setup itself sends does not appear in them and a
        // test starts with empty lists.
        app.RegisterObserver(&appLog);
        root->RegisterObserver(&rootLog);
    }

    /// A module of the kind, added to the container.
    template <typename T = CUG> T* add(const wchar_t* id, CContainer* into = nullptr)
    {
        CDocOb* object = CreateDocObjectFor(id);
        EXPECT_NE(object, nullptr) << "no kind " << id;
        (into ? into : root)->addToContainer(object);
        // Gives null when the object made is not a T, for example when add<CContainer> is asked
        // for a Gain. The object has been added to the container all the same.
        return dynamic_cast<T*>(object);
    }
    CDocOb* CreateDocObjectFor(const wchar_t* id);

    IPlug* pinNamed(CUG* module, const wchar_t* name) { return module->GetPlug(std::wstring(name)); }
    CLine2* wire(IPlug* a, IPlug* b, CContainer* in = nullptr) { return (in ? in : root)->AddLine(a, b, -1); }

    // The order of these members is part of the design. They are destroyed from the last to the
    // first: doc goes while the logs, the application and the makers still exist, and services
    // clears the factory pointer before factory itself is destroyed.
    CModuleFactory factory;
    DocumentServicesScope services{&factory};
    RecordingApplication app;
    NotificationLog appLog;
    NotificationLog rootLog;
    MorvalentDoc doc;
    CContainer* root = nullptr;
};

#include "registry/ModuleDescriptionExport.h"

inline CDocOb* DocumentTest::CreateDocObjectFor(const wchar_t* id)
{
    Module_Info* info = factory.GetById(id);
    // An unknown id gives null, which add reports as a test failure with the id in the message.
    return info ? CreateDocObject(info) : nullptr;
}
