// The module database: registering descriptions, lookups, parameters bound to pins
// and the engine modules that descriptions build.

#include <gtest/gtest.h>

#include <memory>

#include "engine/ug_base.h"
#include "foundation/vorn_ids.h"
#include "registry/Module_Info3_base.h"
#include "registry/SdkServices.h"
#include "registry/UgDatabase.h"
#include "registry_test_support.h"

namespace
{
// The pins share one name, so the tests tell them apart by map id or address.
InterfaceObject* pin(int32_t flags, EDirection direction = DR_IN, EPlugDataType datatype = DT_FLOAT)
{
    return new InterfaceObject(nullptr, L"Pin", direction, datatype, L"", L"", flags, L"", nullptr);
}

TEST(ModuleDatabase, EmptyIdIsRefusedSilently)
{
    MessageRecorder recorder;
    CModuleFactory factory;
    EXPECT_EQ(factory.RegisterModule(new Module_Info()), 0);
    EXPECT_EQ(factory.GetById(L""), nullptr);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(ModuleDatabase, DuplicateKeepsTheFirstAndIsReported)
{
    MessageRecorder recorder;
    CModuleFactory factory;
    auto* first = new Module_Info(L"Twice");
    EXPECT_EQ(factory.RegisterModule(first), 1);
    // The duplicate also returns 1, so the return value doesn't tell it from a first registration;
    // 0 is what an empty id gives. The refusal shows in the message and in the lookup that still
    // finds the first.
    EXPECT_EQ(factory.RegisterModule(new Module_Info(L"Twice")), 1);

    EXPECT_EQ(factory.GetById(L"Twice"), first);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"RegisterModule Error. Module found twice. Twice");
    EXPECT_EQ(recorder.messages[0].caption, L"");
    EXPECT_EQ(recorder.messages[0].style, 16);
}

TEST(ModuleDatabase, FindOrCreateKeepsOneDescriptionPerId)
{
    CModuleFactory factory;
    factory.RegisterModule(new Module_Info(L"Plain"));
    // The id belongs to a plain description, which isn't a Module_Info3_internal, so the result is
    // null rather than a second description with the same id.
    EXPECT_EQ(factory.FindOrCreateModuleInfo3(L"Plain"), nullptr);
    EXPECT_EQ(factory.FindOrCreateModuleInfo(L"Plain"), factory.GetById(L"Plain"));

    Module_Info3_internal* internal = factory.FindOrCreateModuleInfo3(L"Internal");
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(factory.FindOrCreateModuleInfo3(L"Internal"), internal);
    EXPECT_EQ(factory.FindOrCreateModuleInfo(L"Internal"), internal);
    EXPECT_TRUE(internal->inRegistry);
    EXPECT_EQ(internal->getClassType(), 2);
    EXPECT_EQ(internal->ModuleTechnology(), 2);
    // The mask covers two bits: 0x100 must be set and 0x1000 must be clear.
    EXPECT_EQ(internal->flags & 0x1100, 0x100);

    Module_Info* created = factory.FindOrCreateModuleInfo(L"New");
    EXPECT_EQ(created->getClassType(), 1);
    EXPECT_EQ(created->id, L"New");
    EXPECT_EQ(factory.GetById(L"new"), nullptr); // ids are compared exactly
}

// Null covers two cases here: an id that nobody registered, and a description without a
// constructor for the subtype. The case that succeeds is in BuildMakesTheObjectOfASubtype.
TEST(ModuleDatabase, CreateBuildsTheSubtypeObjectOfAnId)
{
    CModuleFactory factory;
    EXPECT_EQ(factory.Create(0, L"Unknown"), nullptr);
    factory.RegisterModule(new Module_Info(L"Plain"));
    EXPECT_EQ(factory.Create(0, L"Plain"), nullptr);
}

TEST(ModuleDatabase, ClearSerialiseFlagsFollowsAlwaysExport)
{
    CModuleFactory factory;
    Module_Info* exported = factory.FindOrCreateModuleInfo(L"Exported");
    exported->flags = 0x2000000;
    Module_Info* other = factory.FindOrCreateModuleInfo(L"Other");
    other->serialise = true;

    // With true, the mark is assigned from bit 0x2000000 and not just cleared: "exported", which
    // the test never marked, ends up marked, while "other" loses its mark. With false, "exported"
    // loses it too.
    factory.ClearSerialiseFlags(true);
    EXPECT_TRUE(exported->getSerialiseFlag());
    EXPECT_FALSE(other->getSerialiseFlag());

    factory.ClearSerialiseFlags(false);
    EXPECT_FALSE(exported->getSerialiseFlag());
}

TEST(ModuleInfo, PositionsCountInIdOrder)
{
    Module_Info description(L"Positions");
    description.dspPins[7] = pin(0);
    description.dspPins[0] = pin(0);
    description.dspPins[3] = pin(0);

    // Ids 0, 3 and 7 hold positions 0, 1 and 2 whatever order they were added in, so position 1 is
    // id 3 and position 3 lies past the end. operator[] would add a null entry for an absent id
    // and shift the positions, so it is used with present ids here.
    EXPECT_EQ(description.getPinDescriptionByPosition(1), description.dspPins[3]);
    EXPECT_EQ(description.getPinDescriptionByPosition(3), nullptr);
    EXPECT_EQ(description.getPinDescriptionByPosition(-1), nullptr);
    EXPECT_EQ(description.getPinDescriptionById(7), description.dspPins[7]);
    EXPECT_EQ(description.getPinDescriptionById(1), nullptr);
    EXPECT_EQ(description.getGuiPinDescriptionByPosition(0), nullptr);
    EXPECT_EQ(description.getParameterByPosition(0), nullptr);
}

TEST(ModuleInfo, GetOrCreateParameterStartsWithTheDefaults)
{
    Module_Info description(L"Parameters");
    parameter_description* parameter = description.GetOrCreateParameter(4);
    EXPECT_EQ(parameter->id, 4);
    EXPECT_EQ(parameter->flags, 0x1000000);
    EXPECT_EQ(parameter->automation, -1);
    EXPECT_EQ(parameter->datatype, DT_ENUM);
    EXPECT_EQ(description.GetOrCreateParameter(4), parameter);
    EXPECT_EQ(description.getParameterById(4), parameter);
}

TEST(ModuleInfo, RegisterSdk2ParameterCopiesThePin)
{
    Module_Info description(L"Sdk2");
    parameter_description* parameter = description.GetOrCreateParameter(0);
    // Differs from the float pin's "-5,5", so the check further down can tell which range won.
    parameter->metaData = L"0,10";

    const InterfaceObject floatPin(nullptr, L"Gain", DR_IN, DT_FLOAT, L"0.50", L"-5,5", 0x7fffffff, L"", nullptr);
    description.RegisterSdk2Parameter(const_cast<InterfaceObject*>(&floatPin));
    EXPECT_EQ(parameter->name, L"Gain");
    // The pin has its 31 low bits set, so the result shows which ones pass: those of 0xe20002.
    // 0x1000000 is there whatever the pin holds, as the enum pin below shows, whose 0x10000 is
    // dropped.
    EXPECT_EQ(parameter->flags, 0xe20002 | 0x1000000);
    EXPECT_EQ(parameter->datatype, DT_FLOAT);
    EXPECT_EQ(parameter->defaultValue, L"0.5");
    EXPECT_EQ(parameter->metaData, L"0,10"); // a float pin keeps the parameter's range

    InterfaceObject enumPin(nullptr, L"Mode", DR_IN, DT_ENUM, L"1", L"a,b", 0x10000, L"", nullptr);
    description.RegisterSdk2Parameter(&enumPin);
    // The flags are replaced, not merged: nothing is left of the float pin's 0xe20002.
    EXPECT_EQ(parameter->flags, 0x1000000);
    EXPECT_EQ(parameter->metaData, L"a,b");
}

TEST(ModuleInfo, HasDspModuleAndVisiblePins)
{
    Module_Info plain(L"Plain");
    EXPECT_FALSE(plain.hasDspModule());
    // A pin with 0x400 doesn't count as a DSP pin although it sits in dspPins. One pin without
    // that bit is enough to change the answer.
    plain.dspPins[0] = pin(0x400);
    EXPECT_FALSE(plain.hasDspModule());
    plain.dspPins[1] = pin(0);
    EXPECT_TRUE(plain.hasDspModule());

    Module_Info3_internal xmlKind(L"Xml");
    xmlKind.dspPins[0] = pin(0);
    EXPECT_FALSE(xmlKind.hasDspModule()); // the has-DSP-part indicator decides
    xmlKind.hasDspPart = true;
    EXPECT_TRUE(xmlKind.hasDspModule());

    Module_Info hidden(L"Hidden");
    hidden.dspPins[0] = pin(0x100);
    hidden.dspPins[1] = pin(0x2000);
    hidden.guiPins[0] = pin(0x40000 | 0x400);
    // Bits 0x100 and 0x2000 each hide a DSP pin, and 0x40000 hides the GUI pin. Its 0x400 isn't
    // the cause, because the next GUI pin carries that bit alone and is visible.
    EXPECT_FALSE(hidden.hasVisiblePins());
    hidden.guiPins[1] = pin(0x400);
    EXPECT_TRUE(hidden.hasVisiblePins());

    EXPECT_TRUE(plain.gui_object_non_visible());
    xmlKind.windowType = 6;
    EXPECT_FALSE(xmlKind.gui_object_non_visible());
}

// ---------------------------------------------------------------------------
// Engine modules

struct LatencyModule : ug_base
{
    static ug_base* create() { return new LatencyModule; }
};

TEST(ModuleInfo, BuildSynthObAttachesDescriptionAndLatency)
{
    Module_Info description(L"Built");
    EXPECT_EQ(description.BuildSynthOb(), nullptr);

    description.dspFactory = &LatencyModule::create;
    description.latency = 64;
    // The caller owns the built module. It is declared after the description it points to, so it
    // is destroyed first.
    std::unique_ptr<ug_base> module(description.BuildSynthOb());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->moduleType, &description);
    EXPECT_EQ(module->getReportedSelfLatency(), 64);
}

/// A module object of either interface that counts its references.
template <class Face>
class CountedObject : public Face
{
public:
    explicit CountedObject(const vorn::api::Guid& answers) : answers_(answers) {}

    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; } // kept alive by the test to read the count

    // Starts at one, the reference that a constructor function hands over with the object. A final
    // count of 0 therefore means that each reference taken was given back.
    int32_t references = 1;

protected:
    int32_t answer(const vorn::api::Guid& iid, void** face)
    {
        *face = nullptr;
        if (!(iid == answers_))
            return -2;
        *face = this;
        // A successful query adds a reference, which the asker must release separately from the
        // one that came with the object. A refused id leaves the count alone and the out-pointer
        // null.
        addRef();
        return 0;
    }

private:
    vorn::api::Guid answers_;
};

/// An older-interface module object; answers only the id it is given.
class OlderObject : public CountedObject<vorn::IMpPlugin2>
{
public:
    using CountedObject::CountedObject;
    int32_t queryInterface(const vorn::MpGuid& iid, void** face) override { return answer(iid, face); }
    int32_t setHost(vorn::IMpUnknown* newHost) override
    {
        host = newHost;
        return 0;
    }
    int32_t open() override { return 0; }
    int32_t setBuffer(int32_t, float*) override { return 0; }
    void process(int32_t, const vorn::MpEvent*) override {}
    int32_t receiveMessageFromGui(int32_t, int32_t, const void*) override { return 0; }

    vorn::IMpUnknown* host = nullptr;
};

class CurrentObject : public CountedObject<vorn::api::IUnknown>
{
public:
    using CountedObject::CountedObject;
    int32_t queryInterface(const vorn::api::Guid* iid, void** face) override { return answer(*iid, face); }
};

/// Engine wrapper double: keeps a reference of the plug-in like the SDK's wrappers.
template <class Face>
struct WrapperDouble : ug_base
{
    explicit WrapperDouble(Face* object) : plugin(object) { plugin->addRef(); }
    ~WrapperDouble() override { plugin->release(); }
    Face* plugin;
};

/// The wrapper's host face; the registry only hands it on.
vorn::IVornHost* const hostFaceDouble = reinterpret_cast<vorn::IVornHost*>(0x1000);

// Sets moduleType but neither flags nor latency, so finding those on the wrapper shows that
// BuildSynthOb adds them. hostFace is an output, which the registry then passes to the plug-in's
// setHost.
ug_base* wrapPlugin2(Module_Info* description, vorn::IMpPlugin2* plugin, vorn::IVornHost*& hostFace)
{
    auto* wrapper = new WrapperDouble<vorn::IMpPlugin2>(plugin);
    wrapper->moduleType = description;
    hostFace = hostFaceDouble;
    return wrapper;
}

ug_base* wrapProcessor(Module_Info* description, vorn::api::IProcessor* processor)
{
    auto* wrapper = new WrapperDouble<vorn::api::IProcessor>(processor);
    wrapper->moduleType = description;
    return wrapper;
}

class BuiltInSdkModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = CModuleFactory::sdkServices();
        // Starts from empty services, not from the saved ones, so the two wrapper functions are
        // all that the test installs. TearDown puts the saved set back, because the services are
        // static and shared with other tests.
        SdkServices services;
        services.wrapPlugin2 = &wrapPlugin2;
        services.wrapProcessor = &wrapProcessor;
        CModuleFactory::setSdkServices(services);

        description_.engineFlags = 0x24;
        description_.latency = 32;
    }
    void TearDown() override { CModuleFactory::setSdkServices(saved_); }

    // The constructor functions are plain function pointers without a context, so they reach the
    // test's object through these statics. Each test must set the one it uses before building.
    static inline OlderObject* older_ = nullptr;
    static inline CurrentObject* current_ = nullptr;
    static vorn::IMpUnknown* makeOlder() { return older_; }
    static vorn::api::IUnknown* makeCurrent() { return current_; }

    Module_Info3_internal description_{L"Sdk module"};
    SdkServices saved_;
};

TEST_F(BuiltInSdkModules, OlderInterfaceIsWrappedAndGivenItsHost)
{
    OlderObject plugin(vorn::MP_IID_PLUGIN2);
    older_ = &plugin;
    ASSERT_EQ(description_.RegisterPluginConstructor(0, &makeOlder), 0);
    // A subtype takes one constructor; a second one for the same subtype is refused with -1.
    EXPECT_EQ(description_.RegisterPluginConstructor(0, &makeOlder), -1);

    ug_base* wrapper = description_.BuildSynthOb();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->moduleType, &description_);
    EXPECT_EQ(wrapper->flags, 0x24);
    EXPECT_EQ(wrapper->getReportedSelfLatency(), 32);
    EXPECT_EQ(plugin.host, static_cast<vorn::IMpUnknown*>(hostFaceDouble));
    // The maker's reference, the query's and the wrapper's add up to three. The build has to give
    // back the first two, which leaves one.
    EXPECT_EQ(plugin.references, 1); // the wrapper's own

    delete wrapper;
    EXPECT_EQ(plugin.references, 0);
}

TEST_F(BuiltInSdkModules, CurrentInterfaceIsWrapped)
{
    CurrentObject processor(vorn::api::iid::IProcessor);
    current_ = &processor;
    ASSERT_EQ(description_.RegisterPluginConstructor(0, &makeCurrent), 0);

    ug_base* wrapper = description_.BuildSynthOb();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->flags, 0x24);
    EXPECT_EQ(wrapper->getReportedSelfLatency(), 32);
    delete wrapper;
    EXPECT_EQ(processor.references, 0);
}

TEST_F(BuiltInSdkModules, ObjectOfNeitherInterfaceGivesNothing)
{
    // Answers to the GUI interface's id alone, so a query for the plug-in interface gets -2 and no
    // reference.
    OlderObject plugin(vorn::MP_IID_GUI_PLUGIN2);
    older_ = &plugin;
    EXPECT_EQ(description_.BuildSynthOb(), nullptr); // no subtype-0 factory yet
    description_.RegisterPluginConstructor(0, &makeOlder);
    EXPECT_EQ(description_.BuildSynthOb(), nullptr);
    EXPECT_EQ(plugin.references, 0);
}

TEST_F(BuiltInSdkModules, WithoutTheSdkTheObjectIsReleased)
{
    // Takes away the wrappers that SetUp installed. The object would answer its interface here,
    // yet with nothing to wrap it the build must still return its references.
    CModuleFactory::setSdkServices(SdkServices{});
    OlderObject plugin(vorn::MP_IID_PLUGIN2);
    older_ = &plugin;
    description_.RegisterPluginConstructor(0, &makeOlder);
    EXPECT_EQ(description_.BuildSynthOb(), nullptr);
    EXPECT_EQ(plugin.references, 0);
}

TEST_F(BuiltInSdkModules, BuildMakesTheObjectOfASubtype)
{
    OlderObject gui(vorn::MP_IID_GUI_PLUGIN2);
    older_ = &gui;
    description_.RegisterPluginConstructor(2, &makeOlder);
    // Build returns the object itself, where BuildSynthOb returns an engine wrapper around it. A
    // subtype without a constructor gives null.
    EXPECT_EQ(description_.Build(2, false), &gui);
    EXPECT_EQ(description_.Build(1, false), nullptr);

    CModuleFactory factory;
    // Registers the constructor straight under an id, with no RegisterModule call before it.
    // Create then finds the object by id and subtype, and the known id with another subtype still
    // gives null.
    factory.RegisterPlugin(2, L"Gui part", &makeOlder);
    EXPECT_EQ(factory.Create(2, L"Gui part"), &gui);
    EXPECT_EQ(factory.Create(0, L"Gui part"), nullptr);
}
} // namespace
