// The module base's host-facing side: its faces and references, the host it
// keeps, buffers by pin id, and the two forms of GUI messages.

#include "sdk/mvsdk_register.h"
#include "sdk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sdk_test::Driven;
using sdk_test::FakeHost;

// Both pins ask for id 3, so a lookup by id shows which of the two registrations counts.
class PlainModule : public MpBase2 {
public:
    AudioInPin in;
    AudioInPin duplicate;
    std::vector<std::string>* log = nullptr;
    bool* destroyed = nullptr;

    PlainModule() {
        initializePin(3, in);
        initializePin(3, duplicate);
    }
    // The destructor reports through a pointer, so the flag it points at must outlive the module.
    // A null pointer means nobody is told.
    ~PlainModule() override {
        if (destroyed != nullptr)
            *destroyed = true;
    }
};

TEST(ModuleFacesTest, EachIdGivesItsFaceWithAReference) {
    // Made with new and never deleted here, because the module destroys itself when its last
    // reference is released.
    auto* module = new PlainModule;
    bool destroyed = false;
    module->destroyed = &destroyed;
    vorn::IMpPlugin* primary = module;

    // Faces are compared as raw addresses. A class with several bases has a different address for
    // each base, so the static_casts work out the exact pointer a query must return.
    struct Case {
        vorn::MpGuid iid;
        void* face;
    };
    const Case cases[] = {
        {vorn::MP_IID_PLUGIN2, static_cast<vorn::IMpPlugin2*>(module)},
        {vorn::MP_IID_PLUGIN, primary},
        {vorn::api::IUnknown::guid, primary},
        {vorn::MP_IID_LEGACY_INITIALIZATION, static_cast<vorn::IMpLegacyInitialization*>(module)},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so a query that left the pointer untouched would fail the
        // comparison.
        void* face = reinterpret_cast<void*>(1);
        EXPECT_EQ(primary->queryInterface(c.iid, &face), 0);
        EXPECT_EQ(face, c.face);
    }
    // The dummy value matters here too: a refused id must write null, not just return -2. A
    // refusal adds no reference either, which the count below confirms.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(primary->queryInterface(vorn::MP_IID_HOST, &face), -2);
    EXPECT_EQ(face, nullptr);

    // 1 at creation and one per answered query.
    EXPECT_EQ(primary->addRef(), 6);
    // Creation and four answered queries make 5, and addRef makes 6. The loop then sees 5, 4, 3, 2
    // and 1, and the release after it returns 0 and destroys the module. References taken through
    // different faces share this one count.
    for (int expected = 5; expected > 0; --expected)
        EXPECT_EQ(primary->release(), expected);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(primary->release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(ModuleHostTest, KeepsBothHostFacesAndReleasesTheCountedOneWhenDestroyed) {
    FakeHost host;
    auto* module = new PlainModule;
    vorn::IMpPlugin2* plugin = module;
    EXPECT_EQ(plugin->setHost(host.face()), 0);
    EXPECT_EQ(module->getHost(), static_cast<vorn::IMpHost*>(&host));
    EXPECT_EQ(module->getProcessorHost(), static_cast<vorn::IVornHost*>(&host));
    EXPECT_EQ(host.references, 2);
    // This drops the only reference and destroys the module, so from here on only the host may be
    // looked at.
    plugin->release();
    EXPECT_EQ(host.references, 1);  // the processor face is kept as a plain pointer
}

TEST(ModuleHostTest, LegacyAndCastOnlyFacesReachTheSameSetHost) {
    Driven<PlainModule> d;
    // Declared after d and therefore destroyed before it. Setting d.host again below matters for
    // that reason too: the module no longer points at this host when it goes.
    FakeHost other;
    void* face = nullptr;
    ASSERT_EQ(d.plugin->queryInterface(vorn::MP_IID_LEGACY_INITIALIZATION, &face), 0);
    auto* legacy = static_cast<vorn::IMpLegacyInitialization*>(face);
    EXPECT_EQ(legacy->setHost(other.face()), 0);
    EXPECT_EQ(d.module->getHost(), static_cast<vorn::IMpHost*>(&other));
    legacy->release();

    // This face is found by dynamic_cast and not by a query, so no reference was added and none is
    // released.
    auto* oldSchool = dynamic_cast<IoldSchoolInitialisation*>(d.plugin);
    ASSERT_NE(oldSchool, nullptr);
    EXPECT_EQ(oldSchool->setHost(d.host.face()), 0);
    EXPECT_EQ(d.module->getHost(), static_cast<vorn::IMpHost*>(&d.host));
    EXPECT_EQ(other.references, 1);  // its counted face let go when replaced
}

TEST(ModuleHostTest, HostWithoutTheOlderFaceFailsSetHost) {
    // Answers every query with NoSupport, so setHost finds no host face and returns -2. It lives
    // on the stack and its counts are constants, so nothing tries to free it.
    struct ProcessorOnlyHost final : vorn::IMpUnknown {
        vorn::ReturnCode queryInterface(const vorn::MpGuid&, void** out) override {
            *out = nullptr;
            return vorn::ReturnCodes::NoSupport;
        }
        std::int32_t addRef() override { return 1; }
        std::int32_t release() override { return 1; }
    } bare;
    auto* module = new PlainModule;
    vorn::IMpPlugin2* plugin = module;
    EXPECT_EQ(plugin->setHost(&bare), -2);
    EXPECT_EQ(module->getHost(), nullptr);
    plugin->process(96, nullptr);  // counting down without a host to ask: nothing happens
    plugin->release();
}

TEST(ModulePinsTest, BuffersGoByPinIdAndTheFirstPinOfAnIdStays) {
    Driven<PlainModule> d;
    float samples[96] = {};
    EXPECT_EQ(d.plugin->setBuffer(3, samples), 0);
    EXPECT_EQ(d.module->in.getBuffer(), samples);
    EXPECT_EQ(d.module->duplicate.getBuffer(), nullptr);
    // Id 0 would be valid if pins were found by position, and 4 is just past the only id in use.
    // Both are refused, so only the registered id counts.
    EXPECT_EQ(d.plugin->setBuffer(0, samples), -1);
    EXPECT_EQ(d.plugin->setBuffer(4, samples), -1);
}

// GUI messages: each module overrides one of the two forms.
class ConstFormModule : public MpBase2 {
public:
    std::vector<std::string>* log = nullptr;
    vorn::IMpPlugin* self = nullptr;
    using MpPluginBase::receiveMessageFromGui;
    vorn::ReturnCode receiveMessageFromGui(std::int32_t id, std::int32_t size, const void* data) override {
        // The text is built from pointer and size, so the data needs no terminator: size 2 with
        // "hi" gives "const 1 hi".
        log->push_back("const " + std::to_string(id) + " " + std::string(static_cast<const char*>(data), size));
        if (self != nullptr) {  // a message sent while this one is handled
            // The nested message 99 gets 0 and is never logged. Without the guard the base's form
            // would hand it back to this override, which would send it again without end.
            EXPECT_EQ(self->receiveMessageFromGui(99, 0, nullptr), 0);
        }
        return 5;
    }
};

class MutableFormModule : public MpBase2 {
public:
    std::vector<std::string>* log = nullptr;
    using MpPluginBase::receiveMessageFromGui;
    // Returns 6 where the const form returns 5, so a result alone tells which override was
    // reached.
    vorn::ReturnCode receiveMessageFromGui(std::int32_t id, std::int32_t, void*) override {
        log->push_back("mutable " + std::to_string(id));
        return 6;
    }
};

TEST(GuiMessageTest, EitherFaceReachesTheFormTheModuleOverrides) {
    char text[] = "hi";
    {
        Driven<ConstFormModule> d;
        vorn::IMpPlugin* first = d.module;
        d.module->self = first;  // re-enters through the base's form, which is guarded
        EXPECT_EQ(first->receiveMessageFromGui(1, 2, text), 5);
        // Cleared so that the second message, sent through d.plugin, is handled without a nested
        // one.
        d.module->self = nullptr;
        EXPECT_EQ(d.plugin->receiveMessageFromGui(2, 2, text), 5);
        EXPECT_EQ(d.host.take(), (std::vector<std::string>{"const 1 hi", "const 2 hi"}));
    }
    {
        Driven<MutableFormModule> d;
        EXPECT_EQ(d.plugin->receiveMessageFromGui(3, 2, text), 6);
        EXPECT_EQ(d.host.take(), (std::vector<std::string>{"mutable 3"}));
    }
    {
        Driven<PlainModule> d;  // neither form: 0
        EXPECT_EQ(d.plugin->receiveMessageFromGui(4, 2, text), 0);
        EXPECT_EQ(static_cast<vorn::IMpPlugin*>(d.module)->receiveMessageFromGui(4, 2, text), 0);
    }
}

// Registering built-in kinds.
const bool registeredWithXml = mvsdk::Register<PlainModule>::withXml(
    R"(<PluginList><Plugin id="SE sdk test module" name="Sdk Test"><Audio><Pin name="In"/></Audio></Plugin></PluginList>)");
// Initialisers at namespace scope in one file run in the order they are written, so this
// description exists before withId below names the same id.
const int describedElsewhere =
    RegisterPluginXml(R"(<PluginList><Plugin id="SE sdk test by id" name="By Id"><Audio/></Plugin></PluginList>)");
const bool registeredWithId = mvsdk::Register<PlainModule>::withId(L"SE sdk test by id");

TEST(RegisterTest, KindsRegisteredBeforeMainCreateModulesTheWrapperCanDrive) {
    EXPECT_TRUE(registeredWithXml);
    EXPECT_EQ(describedElsewhere, 0);
    EXPECT_TRUE(registeredWithId);
    static_assert(mvsdk::Register<PlainModule>::subType == 0);
    for (const wchar_t* id : {L"SE sdk test module", L"SE sdk test by id"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(id)));
        // The new object carries one reference. The query adds a second, so releasing the face
        // leaves 1 and releasing the object leaves 0, which ends it.
        vorn::IMpUnknown* object = CModuleFactory::Instance()->Create(0, id);
        ASSERT_NE(object, nullptr);
        void* face = nullptr;
        EXPECT_EQ(object->queryInterface(vorn::MP_IID_PLUGIN2, &face), 0);
        EXPECT_EQ(static_cast<vorn::IMpPlugin2*>(face)->release(), 1);
        EXPECT_EQ(object->release(), 0);
    }
    EXPECT_FALSE(mvsdk::Register<PlainModule>::withId(L"SE sdk test by id"));  // has its factory already
}

}  // namespace
