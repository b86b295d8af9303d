// The table slots of the module plug-in interfaces of both generations, seen
// the way a plug-in file compiled on its own sees them (slot_walk.h). The test
// objects carry several faces the way the engine's hosts and the SDK's module
// bases do, so each face's table is read through the pointer a query returns.

#include "foundation/return_string.h"
#include "foundation/vorn_factory_api.h"
#include "foundation/vorn_file_api.h"
#include "foundation/vorn_module_api.h"
#include "foundation/vorn_processor_api.h"
#include "slot_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace api = vorn::api;
using slot_walk::note;
using slot_walk::rootThen;
using slot_walk::slotNames;
using slot_walk::slotTable;
using vorn::ReturnCode;

using slot_walk::pureInterfaces;
// Breaks the build rather than a test when a listed interface stops meeting the pureInterfaces
// condition, so the slot counts used below rest on a check made before any object is built.
static_assert(pureInterfaces<vorn::IMpFactory, vorn::IMpFactory2, vorn::IMpShellFactory, api::IPluginFactory,
                             vorn::IMpPlugin, vorn::IMpPlugin2, vorn::IMpLegacyInitialization,
                             IoldSchoolInitialisation, vorn::IMpHost, vorn::IVornHost, vorn::IEmbeddedFileSupport,
                             vorn::IMpPinIterator, vorn::IMpCloneIterator, api::IProcessor, api::IProcessorHost,
                             morvalent::IEmbeddedFileSupport, morvalent::IPinCount, morvalent::IPinsCallback,
                             morvalent::IElapsedTime, vorn::IProtectedFile, vorn::IProtectedFile2, vorn::IString>);
// is_same_v wants the exact type, so a return type that merely has the same width, or a const
// added inside the parameter, fails here.
static_assert(std::is_same_v<MP_GetFactoryFunc, std::int32_t (*)(void**)>);

// Root slots of whichever generation; addRef and release serve both at once.
#define RECORDING_OLDER_QUERY \
    ReturnCode queryInterface(const vorn::MpGuid&, void**) override { return note("queryInterface"); }
// Takes the id by pointer where the older form takes it by reference. These are two overloads to
// C++, so a class with faces of both generations needs both macros or it stays abstract.
#define RECORDING_CURRENT_QUERY \
    ReturnCode queryInterface(const api::Guid*, void**) override { return note("queryInterface"); }
// These hand back note's result and keep no count. The recording objects live on a test's stack,
// so release must not delete them.
#define RECORDING_COUNT                                          \
    std::int32_t addRef() override { return note("addRef"); }   \
    std::int32_t release() override { return note("release"); }

// Two unrelated bases give this object two tables, each starting with its own root slots. Methods
// that share a name across the faces note a label such as (wide) or (utf8), so a walk shows which
// overload a slot really reaches.
class Factory final : public vorn::IMpShellFactory, public api::IPluginFactory {
public:
    RECORDING_OLDER_QUERY
    RECORDING_CURRENT_QUERY
    RECORDING_COUNT
    ReturnCode createInstance(const wchar_t*, std::int32_t, vorn::IMpUnknown*, void**) override { return note("createInstance(wide)"); }
    // Takes up slot 4, which is what puts createInstance2 at slot 5.
    ReturnCode reserved() override { return note("reserved"); }
    // Keeps its arguments for ArgumentsArriveThroughTheTable. Only the pointers are stored, so
    // lastModuleId may be read only while the caller's text is alive.
    ReturnCode createInstance2(const wchar_t* moduleId, std::int32_t subType, void** out) override {
        lastModuleId = moduleId;
        lastSubType = subType;
        lastOut = out;
        return note("createInstance2");
    }
    // Differs from the current getModuleXmlByIndex below only in which IString it takes, so the
    // label is the only way to tell the two apart in a walk.
    ReturnCode getModuleXmlByIndex(std::int32_t, vorn::IString*) override { return note("getModuleXmlByIndex(older)"); }
    ReturnCode getModuleXmlById(const wchar_t*, vorn::IString*) override { return note("getModuleXmlById"); }
    ReturnCode createInstance(const char*, std::int32_t, void**) override { return note("createInstance(utf8)"); }
    ReturnCode getModuleXmlByIndex(std::int32_t, api::IString*) override { return note("getModuleXmlByIndex(current)"); }

    const wchar_t* lastModuleId = nullptr;
    // Starts at a value the test never passes, so a call that did not arrive cannot look like a
    // match.
    std::int32_t lastSubType = -1;
    void** lastOut = nullptr;
};

// Four faces on one object. The overrides of open and setBuffer each serve both IMpPlugin and
// IMpPlugin2, while process and receiveMessageFromGui need one override per face because the
// pointer's const makes the signatures differ.
class OlderModule final : public vorn::IMpPlugin,
                          public vorn::IMpPlugin2,
                          public IoldSchoolInitialisation,
                          public vorn::IMpLegacyInitialization {
public:
    RECORDING_OLDER_QUERY
    RECORDING_COUNT
    ReturnCode open() override { return note("open"); }
    ReturnCode setBuffer(std::int32_t, float*) override { return note("setBuffer"); }
    void process(std::int32_t, vorn::MpEvent*) override { note("process(MpEvent*)"); }
    ReturnCode receiveMessageFromGui(std::int32_t, std::int32_t, void*) override { return note("receiveMessageFromGui(void*)"); }
    // One override answers for three faces at different places: slot 3 of IMpPlugin2 and of
    // IMpLegacyInitialization, and slot 0 of IoldSchoolInitialisation, which has no root slots.
    ReturnCode setHost(vorn::IMpUnknown*) override { return note("setHost"); }
    // Of the two process overloads only this one stores its arguments, because the argument test
    // calls through IMpPlugin2.
    void process(std::int32_t count, const vorn::MpEvent* events) override {
        lastCount = count;
        lastEvents = events;
        note("process(const MpEvent*)");
    }
    ReturnCode receiveMessageFromGui(std::int32_t, std::int32_t, const void*) override { return note("receiveMessageFromGui(const void*)"); }

    std::int32_t lastCount = 0;
    const vorn::MpEvent* lastEvents = nullptr;
};

// IMpHost and IVornHost share the overrides of setPin and sleep, though sleep sits at slot 5 in
// the first and slot 6 in the second. Where the two faces differ in parameters, as with
// getBlockSize, there is one override for each.
class OlderHost final : public vorn::IMpHost, public vorn::IVornHost, public vorn::IEmbeddedFileSupport {
public:
    RECORDING_OLDER_QUERY
    RECORDING_COUNT
    ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const void*) override { return note("setPin"); }
    ReturnCode setPinStreaming(std::int32_t, std::int32_t, std::int32_t) override { return note("setPinStreaming(int32)"); }
    ReturnCode sleep() override { return note("sleep"); }
    ReturnCode sendMessageToGui(std::int32_t, std::int32_t, const void*) override { return note("sendMessageToGui"); }
    ReturnCode getBlockSize(std::int32_t&) override { return note("getBlockSize(int32&)"); }
    ReturnCode getSampleRate(float&) override { return note("getSampleRate(float&)"); }
    ReturnCode getHandle(std::int32_t&) override { return note("getHandle(int32&)"); }
    ReturnCode getHostId(std::int32_t, wchar_t*) override { return note("getHostId"); }
    ReturnCode getHostVersion(std::int32_t&) override { return note("getHostVersion"); }
    // Holds slot 12 of IMpHost; without it createPinIterator and the slots after it would move up
    // by one.
    ReturnCode reserved(std::int32_t, wchar_t*) override { return note("reserved"); }
    ReturnCode createPinIterator(vorn::IMpPinIterator**) override { return note("createPinIterator"); }
    ReturnCode isCloned(std::int32_t*) override { return note("isCloned"); }
    ReturnCode createCloneIterator(void**) override { return note("createCloneIterator"); }
    ReturnCode allocateSharedMemory(const wchar_t* name, void** out, float sampleRate, std::int32_t size,
                                    std::int32_t& mustInitialise) override {
        // The name and the out pointer are stored as given, without a copy of the text, so the
        // test can compare the address it passed in.
        lastName = name;
        lastOut = out;
        lastSampleRate = sampleRate;
        lastSize = size;
        // A reference cannot be stored for later comparison, so its address is kept. That lets the
        // test check that the reference arrived as the pointer it passed.
        lastMustInitialise = &mustInitialise;
        return note("allocateSharedMemory");
    }
    ReturnCode resolveFilename(const wchar_t*, std::int32_t, wchar_t*) override { return note("resolveFilename(wide)"); }
    ReturnCode openProtectedFile(const wchar_t*, vorn::IProtectedFile**) override { return note("openProtectedFile"); }
    ReturnCode setPinStreaming(std::int32_t, std::int32_t, bool) override { return note("setPinStreaming(bool)"); }
    ReturnCode setLatency(std::int32_t) override { return note("setLatency"); }
    std::int32_t getBlockSize() override { return note("getBlockSize()"); }
    // The cast is there only to satisfy the float return type; the walk looks at the noted name.
    // CurrentHost::getSampleRate is the one whose value is checked.
    float getSampleRate() override { return static_cast<float>(note("getSampleRate()")); }
    std::int32_t getHandle() override { return note("getHandle()"); }
    ReturnCode resolveFilename(const char*, vorn::IString*) override { return note("resolveFilename(utf8)"); }
    ReturnCode openUri(const char*, vorn::IMpUnknown**) override { return note("openUri"); }

    const wchar_t* lastName = nullptr;
    void** lastOut = nullptr;
    float lastSampleRate = 0;
    std::int32_t lastSize = 0;
    std::int32_t* lastMustInitialise = nullptr;
};

// Has a single face, so it needs only the current query. The order here is open, setBuffer,
// process, with no setHost ahead of them as in IMpPlugin2.
class Processor final : public api::IProcessor {
public:
    RECORDING_CURRENT_QUERY
    RECORDING_COUNT
    ReturnCode open(api::IUnknown*) override { return note("open"); }
    ReturnCode setBuffer(std::int32_t, float*) override { return note("setBuffer"); }
    void process(std::int32_t count, const api::Event* events) override {
        lastCount = count;
        lastEvents = events;
        note("process");
    }

    std::int32_t lastCount = 0;
    const api::Event* lastEvents = nullptr;
};

// Four faces with a root each, so four tables whose first three slots all lead to the same three
// overrides. It also stands in as the current host that OlderView calls with the older
// declarations.
class CurrentHost final : public api::IProcessorHost,
                          public morvalent::IEmbeddedFileSupport,
                          public morvalent::IPinCount,
                          public morvalent::IElapsedTime {
public:
    RECORDING_CURRENT_QUERY
    RECORDING_COUNT
    ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const std::uint8_t* data) override {
        // Stores the three numbers by value and the data by pointer, so
        // SharedIdsCallAcrossTheGenerations can check each argument separately.
        lastTime = time;
        lastPinId = pinId;
        lastSize = size;
        lastData = data;
        return note("setPin");
    }
    ReturnCode setPinStreaming(std::int32_t, std::int32_t, bool) override { return note("setPinStreaming(bool)"); }
    ReturnCode setLatency(std::int32_t) override { return note("setLatency"); }
    ReturnCode sleep() override { return note("sleep"); }
    std::int32_t getBlockSize() override { return note("getBlockSize()"); }
    float getSampleRate() override {
        // Drops note's result and returns a fixed rate, so the test can see a float come back
        // through the table unharmed.
        note("getSampleRate()");
        return 44100.0f;
    }
    std::int32_t getHandle() override { return note("getHandle()"); }
    ReturnCode findResourceUri(const char*, api::IString*) override { return note("findResourceUri"); }
    ReturnCode registerResourceUri(const char*) override { return note("registerResourceUri"); }
    ReturnCode openUri(const char*, api::IUnknown**) override { return note("openUri"); }
    ReturnCode clearResourceUris() override { return note("clearResourceUris"); }
    std::int32_t getAutoduplicatePinCount_deprecated() override { return note("getAutoduplicatePinCount_deprecated"); }
    void listPins(api::IUnknown*) override { note("listPins"); }
    std::int64_t getElapsedTime() override { return note("getElapsedTime"); }

    // The three -1 values differ from the 7, 2 and 4 that OlderView::setPin sends, so an argument
    // that was never written shows up.
    std::int32_t lastTime = -1;
    std::int32_t lastPinId = -1;
    std::int32_t lastSize = -1;
    const std::uint8_t* lastData = nullptr;
};

// getCount comes right after the root, so first is slot 4 here, while in CloneIterator it is slot
// 3.
class PinIterator final : public vorn::IMpPinIterator {
public:
    RECORDING_OLDER_QUERY
    RECORDING_COUNT
    ReturnCode getCount(std::int32_t&) override { return note("getCount"); }
    ReturnCode first() override { return note("first"); }
    ReturnCode next() override { return note("next"); }
    ReturnCode getPinId(std::int32_t&) override { return note("getPinId"); }
    ReturnCode getPinDirection(std::int32_t&) override { return note("getPinDirection"); }
    ReturnCode getPinDatatype(std::int32_t&) override { return note("getPinDatatype"); }
};

// Its next hands out an object through a parameter, unlike PinIterator's next, which takes none
// and leaves reading to the getters.
class CloneIterator final : public vorn::IMpCloneIterator {
public:
    RECORDING_OLDER_QUERY
    RECORDING_COUNT
    ReturnCode first() override { return note("first"); }
    ReturnCode next(vorn::IMpUnknown**) override { return note("next"); }
};

// Declares its parameters as PinDirection and PinDatatype, while the argument test passes plain
// 32-bit integers through the slot. The stored numbers match only if both types travel like an
// int32.
class PinsCallback final : public morvalent::IPinsCallback {
public:
    RECORDING_CURRENT_QUERY
    RECORDING_COUNT
    ReturnCode onPin(vorn::PinDirection direction, vorn::PinDatatype datatype) override {
        lastDirection = static_cast<std::int32_t>(direction);
        lastDatatype = datatype;
        return note("onPin");
    }

    std::int32_t lastDirection = -1;
    std::int32_t lastDatatype = -1;
};

// Joins a face that has root slots, IProtectedFile2, with one that has none, IProtectedFile. The
// two read overloads take different parameters and so fill one slot in each table.
class File final : public vorn::IProtectedFile2, public vorn::IProtectedFile {
public:
    RECORDING_OLDER_QUERY
    RECORDING_COUNT
    ReturnCode read(void*, std::int64_t, std::int64_t*) override { return note("read(int64)"); }
    ReturnCode seek(std::int64_t, std::int32_t, std::int64_t*) override { return note("seek"); }
    ReturnCode getSize(std::int64_t*) override { return note("getSize"); }
    ReturnCode close() override { return note("close"); }
    ReturnCode getSize32(std::int32_t&) override { return note("getSize32"); }
    ReturnCode read(char*, std::int32_t) override { return note("read(int32)"); }
};

// getData must return a pointer, so it notes its name separately instead of returning note's
// result as the other methods do.
class OlderString final : public vorn::IString {
public:
    RECORDING_OLDER_QUERY
    RECORDING_COUNT
    ReturnCode setData(const char*, std::int32_t) override { return note("setData"); }
    std::int32_t getSize() override { return note("getSize"); }
    const char* getData() override {
        note("getData");
        return "";
    }
};

#undef RECORDING_OLDER_QUERY
#undef RECORDING_CURRENT_QUERY
#undef RECORDING_COUNT

// Face is named by the caller and Object is deduced. The count has to be the number of slots the
// face really has, since a larger one would read beyond the end of its table.
template <class Face, class Object>
std::vector<std::string> faceSlots(Object& object, std::size_t count) {
    // The cast moves the pointer to the Face part of the object, and that part's table is the one
    // walked. Passing the object's own address would show the first base's table whichever face
    // was asked for.
    return slotNames<Face>(static_cast<Face*>(&object), count);
}

// The older list holds 8 names: 3 root slots and 5 methods. IMpFactory is checked against the
// first 5, ending at reserved, and IMpFactory2 against the first 6, ending at createInstance2.
TEST(ModuleSlots, Factories) {
    Factory factory;
    const auto shell = rootThen({"createInstance(wide)", "reserved", "createInstance2",
                                 "getModuleXmlByIndex(older)", "getModuleXmlById"});
    EXPECT_EQ(faceSlots<vorn::IMpShellFactory>(factory, shell.size()), shell);
    // The first two versions are the leading slots of the same table.
    EXPECT_EQ(faceSlots<vorn::IMpFactory>(factory, 5), std::vector(shell.begin(), shell.begin() + 5));
    // The parentheses matter: with braces std::vector would deduce a vector of two iterators
    // instead of copying the names between them.
    EXPECT_EQ(faceSlots<vorn::IMpFactory2>(factory, 6), std::vector(shell.begin(), shell.begin() + 6));

    // The current face is a separate table on the same object, so its first method is again at
    // slot 3, now the utf8 overload.
    EXPECT_EQ(faceSlots<api::IPluginFactory>(factory, 5),
              rootThen({"createInstance(utf8)", "getModuleXmlByIndex(current)"}));
}

// IMpPlugin2 puts setHost before open, so the methods after it lie one slot later than in
// IMpPlugin: process is slot 5 in the first version and slot 6 in the second.
TEST(ModuleSlots, OlderModuleFaces) {
    OlderModule module;
    EXPECT_EQ(faceSlots<vorn::IMpPlugin>(module, 7),
              rootThen({"open", "setBuffer", "process(MpEvent*)", "receiveMessageFromGui(void*)"}));
    EXPECT_EQ(faceSlots<vorn::IMpPlugin2>(module, 8),
              rootThen({"setHost", "open", "setBuffer", "process(const MpEvent*)",
                        "receiveMessageFromGui(const void*)"}));
    EXPECT_EQ(faceSlots<vorn::IMpLegacyInitialization>(module, 4), rootThen({"setHost"}));
    // Expects no root names at all, so setHost is slot 0 and the list is written out without
    // rootThen.
    EXPECT_EQ(faceSlots<IoldSchoolInitialisation>(module, 1), std::vector<std::string>{"setHost"});
}

// The 19 slots of IMpHost are 3 root slots and 16 methods. The labels show that each face reaches
// its own overload, for instance setPinStreaming with an int32 in IMpHost and with a bool in
// IVornHost.
TEST(ModuleSlots, OlderHostFaces) {
    OlderHost host;
    EXPECT_EQ(faceSlots<vorn::IMpHost>(host, 19),
              rootThen({"setPin", "setPinStreaming(int32)", "sleep", "sendMessageToGui", "getBlockSize(int32&)",
                        "getSampleRate(float&)", "getHandle(int32&)", "getHostId", "getHostVersion", "reserved",
                        "createPinIterator", "isCloned", "createCloneIterator", "allocateSharedMemory",
                        "resolveFilename(wide)", "openProtectedFile"}));
    // The same list is expected of api::IProcessorHost in the next test. That equality is what
    // lets the older declarations drive a current host.
    EXPECT_EQ(faceSlots<vorn::IVornHost>(host, 10),
              rootThen({"setPin", "setPinStreaming(bool)", "setLatency", "sleep", "getBlockSize()",
                        "getSampleRate()", "getHandle()"}));
    EXPECT_EQ(faceSlots<vorn::IEmbeddedFileSupport>(host, 5), rootThen({"resolveFilename(utf8)", "openUri"}));

    PinIterator pins;
    EXPECT_EQ(faceSlots<vorn::IMpPinIterator>(pins, 9),
              rootThen({"getCount", "first", "next", "getPinId", "getPinDirection", "getPinDatatype"}));
    CloneIterator clones;
    EXPECT_EQ(faceSlots<vorn::IMpCloneIterator>(clones, 5), rootThen({"first", "next"}));
}

// The host's four faces are walked one by one from the same object, so a method added to one
// interface changes only the list of that face.
TEST(ModuleSlots, CurrentModuleAndHostFaces) {
    Processor processor;
    EXPECT_EQ(faceSlots<api::IProcessor>(processor, 6), rootThen({"open", "setBuffer", "process"}));

    CurrentHost host;
    EXPECT_EQ(faceSlots<api::IProcessorHost>(host, 10),
              rootThen({"setPin", "setPinStreaming(bool)", "setLatency", "sleep", "getBlockSize()",
                        "getSampleRate()", "getHandle()"}));
    EXPECT_EQ(faceSlots<morvalent::IEmbeddedFileSupport>(host, 7),
              rootThen({"findResourceUri", "registerResourceUri", "openUri", "clearResourceUris"}));
    EXPECT_EQ(faceSlots<morvalent::IPinCount>(host, 5),
              rootThen({"getAutoduplicatePinCount_deprecated", "listPins"}));
    EXPECT_EQ(faceSlots<morvalent::IElapsedTime>(host, 4), rootThen({"getElapsedTime"}));

    PinsCallback callback;
    EXPECT_EQ(faceSlots<morvalent::IPinsCallback>(callback, 4), rootThen({"onPin"}));
}

// Adding a method in front of an existing one, or swapping two, changes these lists even though
// the C++ callers would still compile.
TEST(ModuleSlots, FilesAndStrings) {
    File file;
    EXPECT_EQ(faceSlots<vorn::IProtectedFile2>(file, 6), rootThen({"read(int64)", "seek", "getSize"}));
    // The outer parentheses keep the commas inside the braces from splitting the EXPECT_EQ
    // arguments. The one-name list for IoldSchoolInitialisation has no comma and does without
    // them.
    EXPECT_EQ(faceSlots<vorn::IProtectedFile>(file, 3), (std::vector<std::string>{"close", "getSize32", "read(int32)"}));

    OlderString text;
    EXPECT_EQ(faceSlots<vorn::IString>(text, 6), rootThen({"setData", "getSize", "getData"}));
}

// Every kind of argument (wide text, integer, pointers, a float among them, a
// reference) arrives where the declaration puts it.
TEST(ModuleSlots, ArgumentsArriveThroughTheTable) {
    Factory factory;
    // Converting to the face first matters, because slotTable reads the table of whatever pointer
    // it is given.
    vorn::IMpFactory2* factory2 = &factory;
    void* created = nullptr;
    using CreateInstance2 = ReturnCode (*)(vorn::IMpFactory2*, const wchar_t*, std::int32_t, void**);
    // Slot 5 follows 3 root slots, createInstance and reserved. The object goes in as an explicit
    // first argument, which the method receives as this.
    EXPECT_EQ(reinterpret_cast<CreateInstance2>(slotTable(factory2)[5])(factory2, L"Foo", 2, &created), 0);
    EXPECT_STREQ(factory.lastModuleId, L"Foo");
    EXPECT_EQ(factory.lastSubType, 2);
    EXPECT_EQ(factory.lastOut, &created);

    OlderHost host;
    vorn::IMpHost* older = &host;
    void* block = nullptr;
    std::int32_t mustInitialise = 0;
    using AllocateSharedMemory = ReturnCode (*)(vorn::IMpHost*, const wchar_t*, void**, float, std::int32_t, std::int32_t*);
    // Slot 16 is 3 root slots plus the 13 methods from setPin to createCloneIterator. The float
    // stands between pointers and integers, so a parameter declared in another order would put
    // wrong values in the fields checked below.
    EXPECT_EQ(reinterpret_cast<AllocateSharedMemory>(slotTable(older)[16])(older, L"table", &block, 48000.0f, 512,
                                                                           &mustInitialise),
              0);
    EXPECT_STREQ(host.lastName, L"table");
    EXPECT_EQ(host.lastOut, &block);
    // An exact comparison is right here, as the value is only passed along and never computed
    // with.
    EXPECT_EQ(host.lastSampleRate, 48000.0f);
    EXPECT_EQ(host.lastSize, 512);
    EXPECT_EQ(host.lastMustInitialise, &mustInitialise);

    OlderModule module;
    vorn::IMpPlugin2* plugin = &module;
    const vorn::MpEvent event{};
    using Process2 = void (*)(vorn::IMpPlugin2*, std::int32_t, const vorn::MpEvent*);
    // process returns nothing, so the stored count and event address are the only proof that the
    // call arrived. The event's contents are never read.
    reinterpret_cast<Process2>(slotTable(plugin)[6])(plugin, 64, &event);
    EXPECT_EQ(module.lastCount, 64);
    EXPECT_EQ(module.lastEvents, &event);

    Processor processor;
    api::IProcessor* current = &processor;
    const api::Event currentEvent{};
    using Process = void (*)(api::IProcessor*, std::int32_t, const api::Event*);
    // Slot 5 here against 6 above, because IProcessor has no setHost before open.
    reinterpret_cast<Process>(slotTable(current)[5])(current, 32, &currentEvent);
    EXPECT_EQ(processor.lastCount, 32);
    EXPECT_EQ(processor.lastEvents, &currentEvent);

    PinsCallback callback;
    morvalent::IPinsCallback* pins = &callback;
    using OnPin = ReturnCode (*)(morvalent::IPinsCallback*, std::int32_t, std::int32_t);
    // Passes 1 and 6 as plain integers, two different numbers so that swapped parameters would be
    // noticed.
    EXPECT_EQ(reinterpret_cast<OnPin>(slotTable(pins)[3])(pins, 1, 6), 0);
    EXPECT_EQ(callback.lastDirection, 1);
    EXPECT_EQ(callback.lastDatatype, 6);
}

// The two pairs that share an id share a layout: an older module that was
// handed a current host for MP_IID_PROCESSOR_HOST, or a current string result
// for MP_IID_RETURNSTRING, calls it through its own declarations, that is
// through the table slots those declarations name.
struct OlderView {
    // Calls through the table itself, as a separately compiled module does; a call
    // through a C++ pointer of the other class would let the optimiser assume the
    // object is of that class.
    template <class Function>
    static Function slot(const void* face, std::size_t index) {
        // Nothing checks that Function fits the slot, so the index and the signature must be kept
        // in step by hand. The face pointer must already point at the right face, since a void
        // pointer can no longer be adjusted.
        return reinterpret_cast<Function>(slot_walk::slotTable(face)[index]);
    }
    static ReturnCode setPin(void* host, const std::uint8_t* value) {
        using SetPin = ReturnCode (*)(void*, std::int32_t, std::int32_t, std::int32_t, const void*);
        // Sends 7, 2 and 4 as time, pin id and size; the three differ, so any mix-up in order
        // shows in the host's fields.
        return slot<SetPin>(host, 3)(host, 7, 2, 4, value);
    }
    static float sampleRate(void* host) {
        using GetSampleRate = float (*)(void*);
        // Slot 8 comes after 3 root slots and setPin, setPinStreaming, setLatency, sleep and
        // getBlockSize.
        return slot<GetSampleRate>(host, 8)(host);
    }
    static std::string fill(void* result) {
        using SetData = ReturnCode (*)(void*, const char*, std::int32_t);
        using GetSize = std::int32_t (*)(void*);
        using GetData = const char* (*)(void*);
        // A refused setData yields a text that cannot equal the expected one, so the failure
        // appears in the test's own message.
        if (slot<SetData>(result, 3)(result, "abc", 3) != 0)
            return "setData failed";
        // Builds the string from pointer and size together, so the result depends on getSize as
        // well and not on a terminating zero.
        return std::string(slot<GetData>(result, 5)(result), static_cast<std::size_t>(slot<GetSize>(result, 4)(result)));
    }
};

TEST(ModuleSlots, SharedIdsCallAcrossTheGenerations) {
    CurrentHost host;
    // The cast to the face comes before the type is dropped; after that OlderView uses the address
    // exactly as it is.
    void* asOlder = static_cast<api::IProcessorHost*>(&host);
    const std::uint8_t value[4] = {1, 2, 3, 4};
    EXPECT_EQ(OlderView::setPin(asOlder, value), 0);
    EXPECT_EQ(host.lastTime, 7);
    EXPECT_EQ(host.lastPinId, 2);
    EXPECT_EQ(host.lastSize, 4);
    // Compares addresses, not bytes: the host must have received the very array passed in.
    EXPECT_EQ(host.lastData, value);
    EXPECT_EQ(OlderView::sampleRate(asOlder), 44100.0f);

    vorn::ReturnString result;
    EXPECT_EQ(OlderView::fill(static_cast<api::IString*>(&result)), "abc");
    // Reads the text back through the object's own method, so bytes written by the older
    // declarations are confirmed from the current side too.
    EXPECT_EQ(result.str(), "abc");
}

// The query discipline of the interface, on the smallest counted object.
class TinyProcessor final : public api::IProcessor {
public:
    // Clears the out pointer before looking at the id, so a refused query leaves null there and
    // not an old value. Both pointers are used at once and must not be null.
    ReturnCode queryInterface(const api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid == api::IProcessor::guid || *iid == api::IUnknown::guid) {
            *out = static_cast<api::IProcessor*>(this);
            // The new reference belongs to the caller, who has to match each successful query with
            // one release.
            addRef();
            return vorn::ReturnCodes::Ok;
        }
        return vorn::ReturnCodes::NoSupport;
    }
    std::int32_t addRef() override { return ++count_; }
    std::int32_t release() override {
        // The count is copied first because count_ no longer exists once the object has deleted
        // itself, yet the result must still be returned.
        const std::int32_t left = --count_;
        // Requires an object made with new; one on the stack must never be released down to 0.
        if (left == 0)
            delete this;
        return left;
    }
    ReturnCode open(api::IUnknown*) override { return 0; }
    ReturnCode setBuffer(std::int32_t, float*) override { return 0; }
    void process(std::int32_t, const api::Event*) override {}

private:
    // Starts at 1 for the creator. From 0, a query followed by its release would already destroy
    // the object.
    std::int32_t count_ = 1;
};

TEST(ModuleQuery, UnknownIdsGiveNotSupportedAndANullInterface) {
    api::IProcessor* processor = new TinyProcessor;
    // The braced list compiles only because the ids share one type, the older interface's id
    // included.
    for (const api::Guid& foreign : {api::IProcessorHost::guid, api::IPluginFactory::guid, vorn::IMpPlugin2::guid}) {
        // Begins as a valid pointer, so the null seen afterwards must have been written by the
        // refused query.
        void* out = processor;
        // A refusal must also leave the count at 1, otherwise the releases at the end would not
        // come to 0.
        EXPECT_EQ(processor->queryInterface(&foreign, &out), -2);
        EXPECT_EQ(out, nullptr);
    }
    for (const api::Guid& own : {api::IProcessor::guid, api::IUnknown::guid}) {
        void* out = nullptr;
        EXPECT_EQ(processor->queryInterface(&own, &out), 0);
        // Both ids must lead to the same address, the root being part of the IProcessor face.
        EXPECT_EQ(out, processor);
    }
    // Created with one reference, and one more from each answered query.
    EXPECT_EQ(processor->release(), 2);
    EXPECT_EQ(processor->release(), 1);
    EXPECT_EQ(processor->release(), 0);  // ASan reports a leak or a double free
}

}  // namespace
