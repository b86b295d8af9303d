// The controller-hosting module: controllers from real plug-in files (older
// and current interface), parameter changes both ways, the host faces and their
// ids, the controller iterator, "sdk" messages, the panel rectangle, the
// plug-in export's pin list and patch cables of deleted patch-point modules.

#include "module_services_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "document/CUG2.h"
#include "document/fixtures/controller_fixture_state.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "modules/PatchPoints.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/Module_Info3.h"
#include "sdk/VornSdkController.h"

namespace
{

using controller_fixture::Call;

// Controller pins 0 and 2 are tied to parameters 0 and 1, while pin 1 is tied to nothing. The gap
// keeps pin indexes and parameter ids apart: pin 2 drives parameter 1, so mixing the two up makes
// a test fail.
constexpr const char* kOlderXml = R"(<Plugin id="Ctl Older" name="Ctl Older">
    <Parameters>
      <Parameter id="0" name="Gain" datatype="float" default="0.5"/>
      <Parameter id="1" name="Steps" datatype="int" default="2"/>
    </Parameters>
    <Controller>
      <Pin name="Gain" datatype="float" parameterId="0"/>
      <Pin name="Free" datatype="float"/>
      <Pin name="Steps" datatype="int" parameterId="1"/>
    </Controller>
    <GUI><Pin name="Gain" datatype="float" parameterId="0"/></GUI>
    <Audio>
      <Pin name="In" datatype="float" rate="audio"/>
      <Pin name="Level" datatype="float" default="3"/>
    </Audio>
  </Plugin>)";

// Parameter 3 is declared before parameter 1, so the ascending order expected at initialisation
// cannot come from the order of declaration.
constexpr const char* kCurrentXml = R"(<Plugin id="Ctl Current" name="Ctl Current">
    <Parameters>
      <Parameter id="3" name="B" datatype="int" default="7"/>
      <Parameter id="1" name="A" datatype="int" default="4"/>
    </Parameters>
    <GUI><Pin name="A" datatype="int" parameterId="1"/><Pin name="B" datatype="int" parameterId="3"/></GUI>
  </Plugin>)";

// The name is joined straight onto the macro's text, with no separator added in between.
std::wstring fixtureFile(const char* name)
{
    return Utf8ToWstring(std::string(MORVALENT_DOCUMENT_FIXTURES) + name);
}

class ControllerHost : public ModuleServicesTest
{
protected:
    ControllerHost() { installSdkServices(); }

    /// Registers a kind of the fixture file described by the XML; returns the file's record.
    controller_fixture::State* kind(const char* file, const char* xml)
    {
        auto* description = new Module_Info3(fixtureFile(file), L"");
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        description->ScanXml(document.FirstChildElement("Plugin"));
        factory.RegisterModule(description);
        // The library has to be loaded before its handle is used for the symbol lookup below.
        EXPECT_TRUE(description->LoadDllOnDemand());
        void* symbol = dlsym(reinterpret_cast<void*>(description->holder().handle()), "controller_state");
        EXPECT_NE(symbol, nullptr);
        // The record lives inside the loaded library, so modules made from the same file share it.
        // Only the call count is reset here; the count of living controllers carries on, which is
        // why tests compare it with an earlier reading.
        auto* state = symbol ? reinterpret_cast<controller_fixture::StateFunction>(symbol)() : nullptr;
        if (state)
            state->callCount = 0;
        return state;
    }

    // Keeps the calls of one kind in the order they arrived; indexes into the result are therefore
    // not indexes into the full record.
    static std::vector<Call> calls(controller_fixture::State* state, Call::Kind only)
    {
        std::vector<Call> out;
        for (int i = 0; i < state->callCount; ++i)
        {
            if (state->calls[i].kind == only)
                out.push_back(state->calls[i]);
        }
        return out;
    }
    static std::vector<Call::Kind> kinds(controller_fixture::State* state)
    {
        std::vector<Call::Kind> out;
        for (int i = 0; i < state->callCount; ++i)
            out.push_back(state->calls[i].kind);
        return out;
    }

    // Looks a parameter up by its module and the id from the XML, not by its handle.
    PatchParameter_base* parameter(CUG* module, int id) { return root->get_patch_manager()->GetParameter(module, id); }
    // The value travels as four raw bytes, so the parameter's type has to match the helper chosen.
    static void setFloat(PatchParameter_base* p, int field, float value) { p->SetValueRaw(field, &value, 4); }
    static void setInt(PatchParameter_base* p, int field, int32_t value) { p->SetValueRaw(field, &value, 4); }
};

TEST_F(ControllerHost, EveryFaceAnswersItsOwnIdsComparedOnAllSixteenBytes)
{
    auto* module = add<CUG2>(L"Gain");
    ASSERT_NE(module, nullptr);
    auto* iterator = new ControllerIterator_MV(root);
    auto* sdkController = new VornSdk::Controller;

    vorn::MpGuid almostHost = vorn::MP_IID_CONTROLLER_HOST;
    // Flips one bit in the last of the sixteen bytes. A comparison that stops early would take
    // this id for the real host id.
    almostHost.data4[7] ^= 1;
    const vorn::MpGuid ids[] = {vorn::api::IUnknown::guid, vorn::MP_IID_CONTROLLER_HOST, vorn::MP_IID_CONTROLLER,
                                vorn::IMpControllerIterator::guid, vorn::api::IControllerHost::guid,
                                vorn::api::IController::guid, almostHost};
    struct Face
    {
        const char* name;
        std::function<int32_t(const vorn::MpGuid&)> ask;
        std::vector<int> answers; // in the order of ids, 1 answered
    };
    const auto older = [](vorn::IMpUnknown* object) {
        return [object](const vorn::MpGuid& id) {
            // Starts as a non-null pointer, so a refusal passes only if the callee really writes
            // null.
            void* out = &out;
            const int32_t result = object->queryInterface(id, &out);
            EXPECT_EQ(result == 0, out != nullptr);
            // Gives back the reference a successful query added; otherwise the final releases
            // below would not reach 0.
            if (out)
                static_cast<vorn::IMpUnknown*>(out)->release();
            return result;
        };
    };
    ControllerHostHelper& helper = module->hostHelper;
    // Each row lists the answers in the order of the ids. For example, the older host answers the
    // first two and refuses the rest, including the altered id in the last place.
    const Face faces[] = {
        {"older host", older(static_cast<vorn::IMpControllerHost*>(module)), {1, 1, 0, 0, 0, 0, 0}},
        {"controller", older(sdkController), {1, 0, 1, 0, 0, 0, 0}},
        {"iterator", older(iterator), {1, 0, 0, 1, 0, 0, 0}},
        {"current host",
         [&helper](const vorn::MpGuid& id) {
             void* out = nullptr;
             return helper.queryInterface(&id, &out);
         },
         {1, 0, 0, 0, 1, 0, 0}},
    };
    for (const Face& face : faces)
    {
        // An answered id returns 0 and a refused one returns -2.
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(face.ask(ids[i]), face.answers[i] ? 0 : -2) << face.name << " id " << i;
    }
    // Zero means this was the last reference, so the queries above left none behind.
    EXPECT_EQ(iterator->release(), 0);
    EXPECT_EQ(sdkController->release(), 0);
}

TEST_F(ControllerHost, AnOlderControllerGetsItsHostThePinDefaultsAndThenOpens)
{
    controller_fixture::State* state = kind("CtlOlder.mvm", kOlderXml);
    ASSERT_NE(state, nullptr);
    auto* module = add<CUG2>(L"Ctl Older");
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->controller, nullptr);
    // A module uses one of the two interfaces: the older file fills controller and leaves
    // controllerApi null, and the current file does the reverse.
    EXPECT_EQ(module->controllerApi, nullptr);
    EXPECT_EQ(state->moduleHandle, module->handle);
    EXPECT_EQ(state->olderHost, static_cast<vorn::IMpControllerHost*>(module));

    const std::vector<Call::Kind> order = kinds(state);
    ASSERT_GE(order.size(), 2u);
    // The controller needs its host before it can call back, and opens only once the pin defaults
    // have arrived.
    EXPECT_EQ(order.front(), Call::SetHost);
    EXPECT_EQ(order.back(), Call::Open);
    const std::vector<Call> defaults = calls(state, Call::SetPinDefault);
    ASSERT_EQ(defaults.size(), 3u); // one GUI pin, two audio pins
    // The first argument tells the pin groups apart: 1 for the GUI pin, which comes first, and 0
    // for the audio pins. The last entry is "Level" with its default of 3.
    EXPECT_EQ(defaults[0].a, 1);
    EXPECT_EQ(defaults[2].a, 0);
    EXPECT_STREQ(defaults[2].text, "3");
    // Two of the three controller pins name a parameter; "Free" has no entry.
    EXPECT_EQ(module->parameterToPin.size(), 2u);

    // A later default reaches it too.
    state->callCount = 0;
    pinNamed(module, L"Level")->SetDefault(L"4");
    ASSERT_EQ(calls(state, Call::SetPinDefault).size(), 1u);
    EXPECT_STREQ(calls(state, Call::SetPinDefault)[0].text, "4");
}

TEST_F(ControllerHost, AValueChangeOfAMappedParameterReachesTheOlderControllersPinFirst)
{
    controller_fixture::State* state = kind("CtlOlder.mvm", kOlderXml);
    auto* module = add<CUG2>(L"Ctl Older");
    PatchParameter_base* gain = parameter(module, 0);
    ASSERT_NE(gain, nullptr);

    state->callCount = 0;
    setFloat(gain, 0, 0.75f); // the parameter reports its normalised field, then its value
    // One change gives four calls: the normalised field, the pin with its notification, then the
    // value. The pin is thus up to date before the controller hears of the value itself.
    ASSERT_EQ(kinds(state),
              (std::vector<Call::Kind>{Call::SetParameter, Call::SetPin, Call::NotifyPin, Call::SetParameter}));
    // Field 15 is the normalised one and field 0 the value.
    EXPECT_EQ(state->calls[0].b, 15);
    EXPECT_EQ(state->calls[1].a, 0); // controller pin "Gain"
    EXPECT_EQ(state->calls[1].size, 4);
    float seen = 0;
    // The record keeps the first four bytes as an integer word, so the bits are copied back rather
    // than converted.
    std::memcpy(&seen, &state->calls[1].firstWord, 4);
    EXPECT_FLOAT_EQ(seen, 0.75f);
    EXPECT_EQ(state->calls[3].a, gain->handle); // the older interface knows parameters by handle
    EXPECT_EQ(state->calls[3].b, 0);

    state->callCount = 0;
    setFloat(gain, 6, 9.0f); // a range change: no pin traffic
    ASSERT_EQ(calls(state, Call::SetPin).size(), 0u);
    ASSERT_FALSE(calls(state, Call::SetParameter).empty());
    EXPECT_EQ(calls(state, Call::SetParameter)[0].b, 6);
}

TEST_F(ControllerHost, TheOlderHostFaceSetsAndReportsParametersByHandle)
{
    controller_fixture::State* state = kind("CtlOlder.mvm", kOlderXml);
    auto* module = add<CUG2>(L"Ctl Older");
    vorn::IMpControllerHost* host = state->olderHost;
    PatchParameter_base* steps = parameter(module, 1);
    ASSERT_NE(steps, nullptr);

    const int32_t five = 5;
    // Pin 2 is "Steps", tied to parameter 1, so the 5 lands there.
    EXPECT_EQ(host->pinTransmit(2, 0, 4, &five), 0);
    EXPECT_EQ(steps->GetValueInt(0), 5);
    const int32_t nine = 9;
    EXPECT_EQ(host->pinTransmit(1, 0, 4, &nine), -1); // "Free" is mapped to nothing
    EXPECT_EQ(steps->GetValueInt(0), 5);
    // The refused transmission left the other parameter at its default too.
    EXPECT_EQ(parameter(module, 0)->GetValueReal(0), 0.5);

    EXPECT_EQ(host->setParameter(steps->handle, 0, 0, &nine, 4), 0);
    EXPECT_EQ(steps->GetValueInt(0), 9);
    // No parameter has this handle, so the call fails rather than being ignored.
    EXPECT_EQ(host->setParameter(999999, 0, 0, &nine, 4), -1);
    EXPECT_EQ(host->getParameterHandle(module->handle, 1), steps->handle);

    state->callCount = 0;
    // Asks for the present value to be sent again. The unknown handle causes no call, so one
    // report is recorded, carrying the 9 set above.
    host->updateParameter(steps->handle, 0, 0);
    host->updateParameter(999999, 0, 0);
    ASSERT_EQ(calls(state, Call::SetParameter).size(), 1u);
    EXPECT_EQ(calls(state, Call::SetParameter)[0].firstWord, 9);

    int32_t h = 0;
    host->getHandle(h);
    EXPECT_EQ(h, module->handle);
    const int before = engineApp.invalidations;
    EXPECT_EQ(host->setLatency(64), 0);
    EXPECT_EQ(module->latency, 64);
    // A changed latency asks the application to rebuild once.
    EXPECT_EQ(engineApp.invalidations, before + 1);
}

TEST_F(ControllerHost, TheIteratorVisitsEveryOlderControllerOfTheDocument)
{
    kind("CtlOlder.mvm", kOlderXml);
    auto* a = add<CUG2>(L"Ctl Older");
    add(L"Gain");
    auto* inner = add<CContainer>(L"Container");
    // Placed inside a container, so the iterator has to go down into nested containers and pass
    // over the module without a controller.
    auto* b = add<CUG2>(L"Ctl Older", inner);

    vorn::IMpControllerIterator* iterator = nullptr;
    ASSERT_EQ(a->createControllerIterator(&iterator), 0);
    std::vector<vorn::IMpController*> seen;
    // Both first and next return 0 while there is an item and -1 at the end.
    for (int32_t r = iterator->first(); r == 0; r = iterator->next())
    {
        vorn::IMpControllerIteratorItem* item = nullptr;
        ASSERT_EQ(iterator->getCurrent(&item), 0);
        vorn::IMpController* c = nullptr;
        item->getController(&c);
        seen.push_back(c);
    }
    // Sorted on both sides because the visiting order is not part of what is checked; a missing or
    // repeated controller still shows.
    std::sort(seen.begin(), seen.end());
    std::vector<vorn::IMpController*> expected{a->controller, b->controller};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    vorn::IMpControllerIteratorItem* item = nullptr;
    // Past the end the call fails but still hands out an item, whose controller is null. The
    // variable below starts out non-null so that the null has to be written.
    EXPECT_EQ(iterator->getCurrent(&item), -1);
    vorn::IMpController* none = a->controller;
    item->getController(&none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(iterator->next(), -1);
    EXPECT_EQ(iterator->release(), 0);

    // The patch manager of the root finds a controller by module handle even when the module sits
    // in a nested container.
    EXPECT_EQ(root->get_patch_manager()->getController(b->handle, &none), 0);
    EXPECT_EQ(none, b->controller);
}

TEST_F(ControllerHost, ACurrentControllerKnowsParametersByIdAtTheStartAndLater)
{
    controller_fixture::State* state = kind("CtlCurrent.vorn", kCurrentXml);
    ASSERT_NE(state, nullptr);
    auto* module = add<CUG2>(L"Ctl Current");
    ASSERT_NE(module->controllerApi, nullptr);
    EXPECT_EQ(module->controller, nullptr);

    // Exactly these three calls in this order: the host is there before the first parameter value.
    ASSERT_EQ(kinds(state), (std::vector<Call::Kind>{Call::Initialize, Call::SetParameter, Call::SetParameter}));
    EXPECT_EQ(state->calls[0].a, 0); // the helper answered IControllerHost
    EXPECT_EQ(state->calls[0].b, module->handle);
    EXPECT_EQ(state->calls[1].a, 1); // ascending ids, each with its value
    EXPECT_EQ(state->calls[1].firstWord, 4);
    EXPECT_EQ(state->calls[2].a, 3);
    EXPECT_EQ(state->calls[2].firstWord, 7);

    state->callCount = 0;
    setInt(parameter(module, 3), 0, 11);
    const std::vector<Call> changes = calls(state, Call::SetParameter);
    // The older interface reports the handle instead, so the id 3 in both calls shows which form
    // this interface uses.
    ASSERT_EQ(changes.size(), 2u); // normalised, then value: both under the parameter's id
    EXPECT_EQ(changes[0].a, 3);
    EXPECT_EQ(changes[1].a, 3);
    EXPECT_EQ(changes[1].b, 0);
    EXPECT_EQ(changes[1].firstWord, 11);

    const int32_t twelve = 12;
    vorn::api::IControllerHost* host = state->currentHost;
    // The controller sees the helper object as its host, not the module itself.
    ASSERT_EQ(host, &module->hostHelper);
    EXPECT_EQ(host->setParameter(1, 0, 0, 4, reinterpret_cast<const uint8_t*>(&twelve)), 0);
    EXPECT_EQ(parameter(module, 1)->GetValueInt(0), 12);
    // The XML declares ids 1 and 3 only, so 2 is refused.
    EXPECT_EQ(host->setParameter(2, 0, 0, 4, reinterpret_cast<const uint8_t*>(&twelve)), -1);
}

TEST_F(ControllerHost, DeletingTheModuleTellsAndReleasesItsController)
{
    controller_fixture::State* older = kind("CtlOlder.mvm", kOlderXml);
    controller_fixture::State* current = kind("CtlCurrent.vorn", kCurrentXml);
    // Read before the modules exist, because controllers of earlier tests may have moved these
    // counts.
    const int olderAlive = older->controllersAlive;
    const int currentAlive = current->controllersAlive;
    auto* a = add<CUG2>(L"Ctl Older");
    auto* b = add<CUG2>(L"Ctl Current");
    EXPECT_EQ(older->controllersAlive, olderAlive + 1);
    EXPECT_EQ(current->controllersAlive, currentAlive + 1);

    a->preSaveState();
    EXPECT_EQ(kinds(older).back(), Call::PreSave);
    a->OnDelete();
    // The controller is told of the deletion first and then released, which brings the count back
    // to its starting value.
    EXPECT_EQ(kinds(older).back(), Call::OnDelete);
    EXPECT_EQ(older->controllersAlive, olderAlive);
    b->OnDelete();
    EXPECT_EQ(current->controllersAlive, currentAlive);
}

TEST_F(ControllerHost, ThePluginExportWritesTheControllersInputPinsWithIndexesWhereTheyJump)
{
    kind("CtlOlder.mvm", R"(<Plugin id="Ctl Three"><Controller/><Audio>
        <Pin name="A" datatype="float" default="1"/><Pin name="B" datatype="float"/><Pin name="C" datatype="float"/>
      </Audio></Plugin>)");
    kind("CtlOlder.mvm", R"(<Plugin id="Ctl OutFirst"><Controller/><Audio>
        <Pin name="O" datatype="float" direction="out"/><Pin name="A" datatype="float"/><Pin name="B" datatype="float"/>
      </Audio></Plugin>)");
    struct Case
    {
        const wchar_t* id;
        // In the first kind the pins sit at 0, 1 and 2, and the second one carries its index. In
        // the second kind the output at 0 is left out, so the list starts with the pin at 1, which
        // carries its index, and the pin at 2 follows without one.
        std::vector<const char*> idx; // per Pin element, null for none
    };
    const Case cases[] = {{L"Ctl Three", {nullptr, "1", nullptr}}, {L"Ctl OutFirst", {"1", nullptr}}};
    for (const Case& c : cases)
    {
        auto* module = add<CUG2>(c.id);
        ASSERT_NE(module->controller, nullptr);
        TiXmlElement parent("Modules");
        module->ExportXml(&parent, EXPORT_PLUGIN_MODULE_PASS);
        TiXmlElement* child = parent.FirstChildElement("ChildController");
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(std::string(child->Attribute("Type")), WStringToUtf8(c.id));
        int h = 0;
        child->QueryIntAttribute("Handle", &h);
        EXPECT_EQ(h, module->handle);
        std::vector<const char*> seen;
        for (TiXmlElement* pin = child->FirstChildElement("Pins")->FirstChildElement("Pin"); pin;
             pin = pin->NextSiblingElement("Pin"))
            seen.push_back(pin->Attribute("idx"));
        ASSERT_EQ(seen.size(), c.idx.size());
        // This check accepts null pointers and treats two nulls as equal, so null stands for a
        // missing attribute.
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_STREQ(seen[i], c.idx[i]) << WStringToUtf8(c.id) << " pin " << i;
    }
    TiXmlElement parent("Modules");
    add<CUG2>(L"Ctl Three")->ExportXml(&parent, EXPORT_PLUGIN_MODULE_PASS);
    EXPECT_STREQ(parent.FirstChildElement("ChildController")->FirstChildElement("Pins")->FirstChildElement("Pin")->Attribute("default"), "1");
    TiXmlElement plain("Modules");
    // The same module exported for another purpose writes no controller element.
    add<CUG2>(L"Ctl Three")->ExportXml(&plain, EXPORT_ENGINE_PATCH);
    EXPECT_EQ(plain.FirstChildElement("ChildController"), nullptr);
}

TEST_F(ControllerHost, ThePanelRectangleIsStoredReadUpToAMissingSideAndReported)
{
    auto* module = add<CUG2>(L"Gain");
    ASSERT_NE(module, nullptr);
    RectL r{10, 20, 30, 40};
    rootLog.codes.clear();
    module->setViewObRect(kPanelView, r);
    module->setViewObRect(kPanelView, r);
    // The second call passes the same rectangle and must not notify again, so one message is
    // counted for two calls.
    EXPECT_EQ(rootLog.count(34), 1);
    EXPECT_EQ(module->getViewObRect(kPanelView).bottom, 40);

    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* element = xml.NewElement("Module");
    xml.InsertFirstChild(element);
    module->Export(element, EXPORT_DOCUMENT);
    tinyxml2::XMLElement* stored = element->FirstChildElement("panelRect");
    ASSERT_NE(stored, nullptr);
    const tinyxml2::XMLAttribute* a = stored->FirstAttribute();
    std::string order;
    for (; a; a = a->Next())
        order += a->Name();
    // Reading depends on this order: left, right, top, bottom, unlike the member order of the
    // rectangle.
    EXPECT_EQ(order, "lrtb");

    struct Case
    {
        const char* attributes;
        RectL expected;
    };
    // Sides are read until one is missing or is no number, and the rest stay 0. With l="1" r="x"
    // t="3" b="4" the left side becomes 1, reading stops at r, and t and b are not used.
    const Case cases[] = {
        {R"(l="1" r="2")", {1, 0, 2, 0}},
        {R"(l="1" r="x" t="3" b="4")", {1, 0, 0, 0}},
        {R"(r="2" t="3" b="4")", {0, 0, 0, 0}},
        {R"(l="1" r="2" t="3" b="4")", {1, 3, 2, 4}},
    };
    for (const Case& c : cases)
    {
        tinyxml2::XMLDocument in;
        ASSERT_EQ(in.Parse((std::string("<Module><panelRect ") + c.attributes + "/></Module>").c_str()),
                  tinyxml2::XML_SUCCESS);
        std::map<int, CUG*> loaded;
        // Built directly from the kind, outside the document, so each case starts with a fresh
        // rectangle.
        CUG2 reader(factory.GetById(L"Gain"));
        reader.Import(loaded, in.FirstChildElement("Module"), EXPORT_DOCUMENT);
        const RectL got = reader.panelRect;
        EXPECT_EQ(got.left, c.expected.left) << c.attributes;
        EXPECT_EQ(got.top, c.expected.top) << c.attributes;
        EXPECT_EQ(got.right, c.expected.right) << c.attributes;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.attributes;
    }
}

TEST_F(ControllerHost, SdkMessagesReachTheViewsWholeOrNotAtAll)
{
    auto* module = add<CUG2>(L"Gain");
    struct SdkLog : Notifiable
    {
        std::vector<std::pair<int32_t, std::string>> messages;
        int32_t handle = 0;
        void OnNotify(Notifier*, int32_t code, void* data) override
        {
            if (code != 60)
                return;
            auto* r = static_cast<SdkMessageRecord*>(data);
            // The size is passed along because the data carries no promise of a closing zero.
            messages.emplace_back(r->messageId, std::string(static_cast<const char*>(r->data), size_t(r->size)));
            handle = r->moduleHandle;
        }
    } log;
    root->RegisterObserver(&log);
    // Builds a message from two words, the message id and the declared length, followed by the
    // bytes really present, so the length can be made to disagree with the data.
    const auto send = [module](std::vector<int32_t> words, const char* tail) {
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        bytes.insert(bytes.end(), tail, tail + std::strlen(tail));
        vorn::hosting::memory_input_stream stream(bytes);
        module->OnDspMsg(id_to_long("sdk"), stream);
    };
    send({7, 3}, "abc");
    // The remaining three messages declare a negative length, 5 bytes where 2 follow, and a huge
    // length; none may reach an observer, not even in part.
    send({8, -1}, "");
    send({9, 5}, "ab");
    send({10, 0x7fffffff}, "ab");
    // The log is a local object, so it has to leave the observer list before the test returns.
    root->UnRegisterObserver(&log);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], (std::pair<int32_t, std::string>{7, "abc"}));
    EXPECT_EQ(log.handle, module->handle);
}

TEST_F(ControllerHost, DeletingAPatchPointModuleRemovesExactlyTheCablesThatTouchIt)
{
    factory.RegisterPluginsXml(R"(<PluginList>
        <Plugin id="Jack"><Audio><Pin name="In" datatype="float" rate="audio"/></Audio>
          <PatchPoints><PatchPoint pinId="0" center="5,5" radius="4"/></PatchPoints></Plugin>
      </PluginList>)");
    CUG* jack = add(L"Jack");
    CUG* other = add(L"Jack");
    CUG* plain = add(L"Gain");
    CPatchManager* manager = root->get_patch_manager();
    PatchParameter_base* cables = manager->GetHostGeneratedParameter(HC_PATCH_CABLES, true, root, L"");
    ASSERT_NE(cables, nullptr);
    MV2::PatchCables list;
    // Each cable names its two modules by handle, and its last number, the colour, labels it so
    // the survivors can be told apart. The fourth joins a module to itself.
    list.cables = {{jack->handle, other->handle, 0, 0, 1},
                   {other->handle, plain->handle, 0, 0, 2},
                   {plain->handle, jack->handle, 0, 0, 3},
                   {other->handle, other->handle, 0, 0, 4}};
    const std::string text = list.Serialise();
    cables->SetValueRaw(0, text.data(), static_cast<int32_t>(text.size()));

    // This module is an end of cables 2 and 3, yet all four remain, because only kinds with patch
    // points clean up the list.
    plain->OnDelete(); // a kind without patch points: the list stays
    EXPECT_EQ(MV2::PatchCables(cables->GetValueImpl(0)).cables.size(), 4u);
    jack->OnDelete();
    const auto left = MV2::PatchCables(cables->GetValueImpl(0)).cables;
    // Cables 1 and 3 touched the deleted module at one end or the other. Cables 2 and 4 stay in
    // their old order.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].colour, 2);
    EXPECT_EQ(left[1].colour, 4);
}

} // namespace
