// Containers of the program's own module database: their spare pin, the IO pins
// that wiring makes of it, and those pins and their wires through a save and a
// reopen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "foundation/conversion.h"
#include "modules/BuiltInModules.h"

namespace
{
// Gives each test a new document and a temporary folder of its own. The helpers add modules,
// reopen a saved file and pick out the container pins under test.
class BuiltInContainer : public ::testing::Test
{
protected:
    BuiltInContainer()
    {
        linkBuiltInModules();
        // mkdtemp replaces the six X in place and creates the folder, so it needs a writable
        // string, and the folder's name is read from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-container-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        doc.setApplication(&app);
        EXPECT_TRUE(doc.OnNewDocument());
    }
    ~BuiltInContainer() override
    {
        // With an error code a failed removal is reported there and not thrown, which from a
        // destructor would end the whole run.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Creates a module of the kind and places it in the container. The result is null when the
    // kind is unknown, when nothing could be created, or when the object is no CUG; in that last
    // case it has still been added.
    CUG* add(const wchar_t* id, CContainer* into)
    {
        Module_Info* info = CModuleFactory::Instance()->GetById(id);
        EXPECT_NE(info, nullptr) << "no kind " << id;
        CDocOb* object = info ? CreateDocObject(info) : nullptr;
        if (object)
            into->addToContainer(object);
        return dynamic_cast<CUG*>(object);
    }

    // Loads into a second document, so the checks see only what the file holds. The document is
    // returned even if opening failed; callers find that out through their own checks.
    std::unique_ptr<MorvalentDoc> reopened(const std::filesystem::path& file)
    {
        auto other = std::make_unique<MorvalentDoc>();
        other->setApplication(&app);
        EXPECT_TRUE(other->OnOpenDocument(file.wstring().c_str())) << other->lastError();
        return other;
    }

    static IPlug* pinNamed(CUG* module, const wchar_t* name) { return module->GetPlug(std::wstring(name)); }

    /// The only sub-container of the container, or null.
    static CContainer* onlySubContainer(CContainer* in)
    {
        // With more than one, the test is marked as failed and the last one found is returned.
        CContainer* found = nullptr;
        for (CDocOb* child : in->childList())
        {
            if (auto* sub = dynamic_cast<CContainer*>(child))
            {
                EXPECT_EQ(found, nullptr) << "more than one sub-container";
                found = sub;
            }
        }
        return found;
    }

    /// The container's IO pins (past its fixed pins) that carry a wire, in pin order.
    static std::vector<CPlugIO4*> usedIoPins(CUG* module)
    {
        // The cast drops the fixed pins, and the second test drops the spare that waits for a
        // wire. What remains keeps the order of the pin indices.
        std::vector<CPlugIO4*> pins;
        for (int i = 0; i < module->plugCount(); ++i)
        {
            auto* io = dynamic_cast<CPlugIO4*>(module->GetPlug(i));
            if (io && !io->isUnusedSpare())
                pins.push_back(io);
        }
        return pins;
    }

    static int unusedSpares(CUG* module)
    {
        int n = 0;
        for (int i = 0; i < module->plugCount(); ++i)
            n += module->GetPlug(i)->isUnusedSpare() ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so doc goes while the application it was given and
    // the services still exist.
    DocumentServicesScope services{nullptr};
    RecordingApplication app;
    MorvalentDoc doc;
    std::filesystem::path folder;
};
} // namespace

TEST_F(BuiltInContainer, ANewContainerEndsWithOneContainerIoSpare)
{
    auto* sub = dynamic_cast<CContainer*>(add(L"Container", doc.root()));
    ASSERT_NE(sub, nullptr);
    // The document's root and a container placed inside it must both follow the same rule.
    for (CContainer* c : {doc.root(), sub})
    {
        CPlugIO4* spare = c->GetSparePlug();
        ASSERT_NE(spare, nullptr);
        EXPECT_EQ(c->GetPlug(c->plugCount() - 1), spare);
        EXPECT_TRUE(spare->autoDuplicate());
        EXPECT_TRUE(spare->isIoPlug());
        EXPECT_EQ(unusedSpares(c), 1);
    }
    // The four fixed pins stand before it, as they were.
    EXPECT_EQ(sub->plugCount(), 5);
    EXPECT_EQ(sub->GetPlug(0)->getName(), L"Controls on Parent");
    EXPECT_EQ(sub->GetPlug(3)->getName(), L"Ignore Program Change");
}

TEST_F(BuiltInContainer, IoPinAndBothItsWiresSurviveSaveAndReopen)
{
    CContainer* root = doc.root();
    CUG* source = add(L"Oscillator", root);
    auto* sub = dynamic_cast<CContainer*>(add(L"Container", root));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->GetSparePlug(), nullptr);

    // The pointer is taken while the pin is still the spare. Wiring turns that same object into an
    // IO pin with a tied partner inside the container, so outer stays usable below.
    CPlugIO4* outer = sub->GetSparePlug();
    ASSERT_NE(root->AddLine(pinNamed(source, L"Audio Out"), outer, -1), nullptr);
    ASSERT_NE(outer->tiedPlug, nullptr);
    CUG* inner = add(L"Oscillator", sub);
    ASSERT_NE(inner, nullptr);
    // The inner wire starts at the tied partner, not at outer: the signal runs from the source to
    // outer, across the tie, and on to Pitch.
    ASSERT_NE(sub->AddLine(outer->tiedPlug, pinNamed(inner, L"Pitch"), -1), nullptr);
    // Noted before saving, because the wires must find the pin at the same index in the reopened
    // document.
    const int outerIndex = sub->getPinNumber(outer);

    const std::filesystem::path file = folder / "io.morvalent";
    ASSERT_TRUE(doc.OnSaveDocument(file.wstring().c_str())) << doc.lastError();
    auto second = reopened(file);
    CContainer* root2 = second->root();
    CContainer* sub2 = onlySubContainer(root2);
    ASSERT_NE(sub2, nullptr);

    const std::vector<CPlugIO4*> io = usedIoPins(sub2);
    ASSERT_EQ(io.size(), 1u);
    CPlugIO4* outer2 = io.front();
    EXPECT_EQ(sub2->getPinNumber(outer2), outerIndex);
    // The spare had no wire of its own to define it; direction and type came from the Audio Out it
    // was joined to and must come back from the file.
    EXPECT_EQ(outer2->GetDirection(), DR_IN);
    EXPECT_EQ(outer2->getDatatype(), DT_AUDIO);
    ASSERT_EQ(outer2->GetNumConnections(), 1);
    CLine2* outside = outer2->Connectors().front();
    ASSERT_NE(outside->from, nullptr);
    // The reopened document has its own objects, so modules are matched by handle and never by
    // pointer.
    EXPECT_EQ(outside->from->UG()->handle, source->handle);
    EXPECT_EQ(outside->from->getName(), L"Audio Out");

    ASSERT_NE(outer2->tiedPlug, nullptr);
    // The tie must be restored both ways, with the partner on a module inside the container.
    EXPECT_EQ(outer2->tiedPlug->tiedPlug, outer2);
    EXPECT_EQ(outer2->tiedPlug->UG()->parent, sub2);
    ASSERT_EQ(outer2->tiedPlug->GetNumConnections(), 1);
    CLine2* inside = outer2->tiedPlug->Connectors().front();
    ASSERT_NE(inside->to, nullptr);
    EXPECT_EQ(inside->to->UG()->handle, inner->handle);
    EXPECT_EQ(inside->to->getName(), L"Pitch");

    // Using the spare must leave exactly one new unused one, again as the last pin.
    EXPECT_EQ(unusedSpares(sub2), 1);
    EXPECT_TRUE(sub2->GetPlug(sub2->plugCount() - 1)->isUnusedSpare());
    EXPECT_NE(sub2->GetSparePlug(), nullptr);
}

TEST_F(BuiltInContainer, AFileWithoutTheContainersPinListStillGetsItsIoPinAndWires)
{
    // As the program wrote files before: the kind described by its four fixed pins, no plugs on the container.
    const std::filesystem::path file = folder / "earlier.morvalent";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is opened below. Module 30 names container 10 and pin 4 as its tie, and wire 40
    // ends at that same pin 4, the first index after the fixed pins 0 to 3. The container itself
    // lists no plugs, so the pin can only be rebuilt from these references.
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">"
           "<master_container type=\"Container\" handle=\"7\"><modules>"
           "<module type=\"Oscillator\" handle=\"8\"/>"
           "<module type=\"Container\" handle=\"10\"><modules>"
           "<module type=\"IO Mod\" handle=\"30\"><plugs><plug direction=\"1\" tiedtomod=\"10\" tiedtopin=\"4\"/>"
           "</plugs><structRect l=\"3484\" r=\"3484\" t=\"3984\" b=\"3984\"/></module>"
           "<module type=\"Oscillator\" handle=\"31\"/>"
           "</modules><lines><line type=\"Line\" handle=\"41\" fMod=\"30\" tMod=\"31\"/></lines></module>"
           "</modules><lines><line type=\"Line\" handle=\"40\" fMod=\"8\" fPlg=\"3\" tMod=\"10\" tPlg=\"4\"/></lines>"
           "</master_container><PluginList>"
           "<Plugin id=\"Container\" class=\"1\" name=\"Container\" flags=\"384\" category=\"\"><GUI>"
           "<Pin name=\"Controls on Parent\" datatype=\"bool\" direction=\"out\" isMinimised=\"true\"/>"
           "<Pin name=\"Controls on Module\" datatype=\"bool\" noAutomation=\"true\"/>"
           "<Pin name=\"Visible\" datatype=\"bool\"/>"
           "<Pin name=\"Ignore Program Change\" datatype=\"bool\" noAutomation=\"true\"/>"
           "</GUI></Plugin></PluginList></Document>";
    auto loaded = reopened(file);
    CContainer* sub = onlySubContainer(loaded->root());
    ASSERT_NE(sub, nullptr);

    const std::vector<CPlugIO4*> io = usedIoPins(sub);
    ASSERT_EQ(io.size(), 1u);
    // The index must be the 4 that both the tie and the outer wire name; at another one they would
    // miss the pin.
    EXPECT_EQ(sub->getPinNumber(io.front()), 4);
    ASSERT_EQ(io.front()->GetNumConnections(), 1);
    // Handles 8 and 31 are the two oscillators in the file, so both wires reached their modules
    // through the rebuilt pin.
    EXPECT_EQ(io.front()->Connectors().front()->from->UG()->handle, 8);
    ASSERT_NE(io.front()->tiedPlug, nullptr);
    ASSERT_EQ(io.front()->tiedPlug->GetNumConnections(), 1);
    EXPECT_EQ(io.front()->tiedPlug->Connectors().front()->to->UG()->handle, 31);
    EXPECT_EQ(unusedSpares(sub), 1);
    EXPECT_TRUE(sub->GetPlug(sub->plugCount() - 1)->isUnusedSpare());
}

// A module's pins chain to their descriptions: a kind whose description a document cannot
// chain to would fail on its first pin, as soon as a file names it.
TEST_F(BuiltInContainer, EveryModuleKindGetsPinsThatReachTheirDescriptions)
{
    // The ids are copied first, so no iterator into the module database is held while modules are
    // created.
    std::vector<std::wstring> ids;
    for (const auto& [id, description] : CModuleFactory::Instance()->modules())
        ids.push_back(id);
    ASSERT_FALSE(ids.empty());
    for (const std::wstring& id : ids)
    {
        // Adds the kind to each failure message, as the checks below do not name it.
        SCOPED_TRACE(WStringToUtf8(id));
        CUG* module = add(id.c_str(), doc.root());
        // A kind that gives no CUG has no pins to check. An unknown or uncreatable one comes back
        // null as well, but add reports only the unknown.
        if (!module)
            continue;
        for (const auto& pin : module->plugs())
        {
            // Both ends of the chain are asked for on every pin, fixed or spare.
            EXPECT_NE(pin->firstLink(), nullptr);
            EXPECT_NE(pin->lastLink(), nullptr);
        }
    }
}
