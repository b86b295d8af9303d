// The host object of older-interface GUI objects: its faces, the host's
// identity, pin values, resources in the canvas's skin, messages and file
// names through the container's patch manager, and the services that answer
// "not available".

#include "document/document_fixture.h"
#include "editor/ModuleView.h"
#include "editor/Sdk3Helper.h"
#include "editor/ViewBase.h"
#include "editor/VornHelper.h"
#include "editor/factory_window.h"
#include "editor/stub_presenter.h"
#include "fake_dialog_host.h"
#include "foundation/vorn_gui_legacy_dialogs.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_legacy_drawing_api.h"
#include "resources/VornResourceManager.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A panel canvas in the skin "Blue" that notes what it is asked to repaint.
class SkinnedCanvas final : public MV2::ViewBase {
public:
    SkinnedCanvas() : ViewBase({7968.0f, 7968.0f}) {}
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "Blue"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    // Keeps the rectangle as the canvas receives it, so a test can compare it in canvas
    // coordinates after the host has added its offsets.
    void ChildInvalidateRect(const Rect& rect) override { repainted.push_back(rect); }

    std::vector<Rect> repainted;
};

/// The module view owning the host; notes the values its GUI object emits.
class Owner final : public MV2::ModuleView {
public:
    // The bytes are copied and the comparison is memberwise, so a test can check a whole series of
    // calls against a literal list in one step.
    struct Sent {
        std::int32_t pin, voice;
        std::string bytes;
        bool operator==(const Sent&) const = default;
    };

    Owner(MV2::ViewBase* canvas, int h) : ModuleView(nullptr, canvas) { handle = h; }
    void render(Graphics&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    // Answers 7 rather than 0, so a caller that sees 7 knows the view's own result was passed
    // back. The size decides how many bytes are kept: "abc" with size 2 is noted as "ab".
    std::int32_t pinTransmit(std::int32_t pin, std::int32_t size, const void* data, std::int32_t voice) override {
        sent.push_back({pin, voice, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))});
        return 7;
    }

    std::vector<Sent> sent;
};

/// Notes what reaches the application through the patch manager.
struct EngineSideApplication final : RecordingApplication {
    struct Message {
        int handle, id;
        std::string bytes;
        bool operator==(const Message&) const = default;
    };
    // Copies exactly the given number of bytes, so the note stays valid after the sender's buffer
    // is gone and shows whether the size arrived intact.
    int sendSdkMessageToAudio(int handle, int id, int size, const void* data) override {
        messages.push_back({handle, id, std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))});
        return 0;
    }
    // The name is noted before the capacity is checked, so refused calls leave a trace too.
    // Capacity counts the closing zero: "/files/kick.wav" has 15 characters and needs room for 16,
    // so 32 succeeds and 4 answers -1. The name is read without a null check, so callers must pass
    // a real one.
    int resolveFilename(const wchar_t* name, int capacity, wchar_t* out) override {
        resolved.emplace_back(name);
        const std::wstring full = L"/files/" + std::wstring(name);
        if (static_cast<int>(full.size()) >= capacity)
            return -1;
        std::wcscpy(out, full.c_str());
        return 0;
    }
    std::vector<Message> messages;
    std::vector<std::wstring> resolved;
};

class Presenter final : public stub::Unanswered<MV2::MfcDocPresenterBase> {
public:
    using Unanswered::Unanswered;
};

// Sets up a host on a view on a canvas with a presenter, and takes them down in the reverse order.
// Members are built in the order they are declared, which matters here: the view needs the canvas,
// the host needs the view, and the two references at the end bind to objects that must already
// exist.
class Sdk3HelperTest : public DocumentTest {
protected:
    Sdk3HelperTest() {
        doc.setApplication(&engineSide);
        canvas->Init(new Presenter(root));
    }
    // The host goes before the view it was given, and the view before its canvas. Resetting an
    // empty pointer does nothing, so a test may drop the host early to see what happens
    // afterwards.
    ~Sdk3HelperTest() override {
        ownedHost.reset();
        ownedView.reset();
        canvas->release();
    }

    EngineSideApplication engineSide;
    // A plain pointer because the canvas is given up through release() in the destructor, not
    // deleted.
    SkinnedCanvas* canvas = new SkinnedCanvas;
    std::unique_ptr<Owner> ownedView = std::make_unique<Owner>(canvas, 12);
    std::unique_ptr<MV2::Sdk3Helper> ownedHost = std::make_unique<MV2::Sdk3Helper>(ownedView.get());
    // Shorthands for the owned objects. Once a test resets ownedHost, the reference to the host
    // dangles and must not be used again.
    Owner& view = *ownedView;
    MV2::Sdk3Helper& host = *ownedHost;
};

TEST_F(Sdk3HelperTest, AnswersEachFaceByItsIdAndNothingElse) {
    // A non-null starting value, so a null result proves that the call wrote it.
    void* const stale = &view;
    struct Case {
        const char* what;
        vorn::MpGuid id;
        void* face;
    };
    // The expected faces are cast to the exact interface first, because an object with several
    // bases can have a different address for each. The root id and the graphics-host base id both
    // lead to the graphics-host face.
    const Case cases[] = {
        {"user-interface host 2", vorn::MP_IID_UI_HOST2, static_cast<vorn::IMpUserInterfaceHost2*>(&host)},
        {"user-interface host", vorn::MP_IID_UI_HOST, static_cast<vorn::IMpUserInterfaceHost*>(&host)},
        {"graphics host", vorn_gui::MV_IID_GRAPHICS_HOST, static_cast<vorn_gui::IMpGraphicsHost*>(&host)},
        {"graphics-host base", vorn_gui::MV_IID_GRAPHICS_HOST_BASE, static_cast<vorn_gui::IMpGraphicsHost*>(&host)},
        {"root", vorn::api::IUnknown::guid, static_cast<vorn_gui::IMpGraphicsHost*>(&host)},
    };
    for (const Case& c : cases) {
        void* out = stale;
        EXPECT_EQ(host.queryInterface(c.id, &out), 0) << c.what;
        EXPECT_EQ(out, c.face) << c.what;
    }
    void* out = stale;
    // An unknown id answers -2 and clears the result, while a missing result pointer answers -1.
    EXPECT_EQ(host.queryInterface(vorn::MP_IID_GUI_PLUGIN2, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(host.queryInterface(vorn::MP_IID_UI_HOST2, nullptr), -1);
}

TEST_F(Sdk3HelperTest, HostIdIsCutToTheBufferWithItsZero) {
    struct Case {
        std::int32_t maxChars;
        std::wstring expected;
    };
    // The limit counts the closing zero. With 5 there is room for four letters, "Morv"; with 1
    // only the zero fits; 10 is the exact fit for the nine letters of "Morvalent".
    for (const Case& c : {Case{5, L"Morv"}, Case{1, L""}, Case{10, L"Morvalent"}, Case{64, L"Morvalent"}}) {
        // One element longer than the host is told, and filled with '#', so the element at index
        // maxChars shows any write past the limit.
        std::vector<wchar_t> buffer(static_cast<std::size_t>(c.maxChars) + 1, L'#');
        ASSERT_EQ(host.getHostId(c.maxChars, buffer.data()), 0) << c.maxChars;
        EXPECT_EQ(std::wstring(buffer.data()), c.expected) << c.maxChars;
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.maxChars)], L'#') << "wrote past " << c.maxChars;
    }
    wchar_t untouched[4] = {L'#', 0, 0, 0};
    // With no room even for the closing zero, the host refuses and leaves the buffer as it was
    // instead of writing an empty text.
    EXPECT_EQ(host.getHostId(0, untouched), -1);
    EXPECT_EQ(untouched[0], L'#');
    EXPECT_EQ(host.getHostId(5, nullptr), -1);

    std::int32_t version = 0;
    EXPECT_EQ(host.getHostVersion(version), 0);
    EXPECT_EQ(version, 1000);
    std::int32_t handle = 0;
    EXPECT_EQ(host.getHandle(handle), 0);
    // The handle the fixture gave the view, which the host passes on as its own.
    EXPECT_EQ(handle, 12);
}

TEST_F(Sdk3HelperTest, PinCountIsRefusedWhileUnknown) {
    std::int32_t count = 99;
    // A count of -1 stands for "not known yet". The host then fails and leaves the caller's
    // variable at 99; it does not hand out -1 as if it were a count.
    view.pinCount = -1;
    EXPECT_EQ(host.getPinCount(count), -1);
    EXPECT_EQ(count, 99);
    view.pinCount = 5;
    EXPECT_EQ(host.getPinCount(count), 0);
    EXPECT_EQ(count, 5);
}

TEST_F(Sdk3HelperTest, BothPinFormsReachTheViewWithTheirArguments) {
    char bytes[] = "abc";
    // Calling through a reference to each interface fixes which of the two forms is used, so both
    // are exercised on the same object.
    vorn::IMpUserInterfaceHost2& current = host;
    vorn::IMpUserInterfaceHost& first = host;
    EXPECT_EQ(current.pinTransmit(3, 2, bytes, 1), 7);
    EXPECT_EQ(first.pinTransmit(4, 3, bytes, 0), 7);
    // Pin, voice and size each differ between the two calls, so swapped or dropped arguments would
    // show up here.
    EXPECT_EQ(view.sent, (std::vector<Owner::Sent>{{3, 1, "ab"}, {4, 0, "abc"}}));
}

TEST_F(Sdk3HelperTest, MessagesAndFileNamesGoThroughTheContainersPatchManager) {
    char bytes[] = "xyz";
    vorn::IMpUserInterfaceHost2& current = host;
    vorn::IMpUserInterfaceHost& first = host;
    // The caller gives only id, size and bytes. The host adds the view's handle, which is why 12
    // comes first in the expected messages.
    EXPECT_EQ(current.sendMessageToAudio(40, 3, bytes), 0);
    EXPECT_EQ(first.sendMessageToAudio(41, 1, bytes), 0);
    EXPECT_EQ(engineSide.messages,
              (std::vector<EngineSideApplication::Message>{{12, 40, "xyz"}, {12, 41, "x"}}));

    wchar_t full[32] = {};
    EXPECT_EQ(host.resolveFilename(L"kick.wav", 32, full), 0);
    EXPECT_EQ(std::wstring(full), L"/files/kick.wav");
    EXPECT_EQ(host.resolveFilename(L"kick.wav", 4, full), -1) << "the application's answer passes back";

    // A name or buffer the application would read or write unchecked never reaches it.
    engineSide.resolved.clear();
    EXPECT_EQ(host.resolveFilename(nullptr, 32, full), -1);
    EXPECT_EQ(host.resolveFilename(L"kick.wav", 32, nullptr), -1);
    EXPECT_EQ(host.resolveFilename(L"kick.wav", 0, full), -1);
    EXPECT_TRUE(engineSide.resolved.empty());
}

TEST_F(Sdk3HelperTest, WithoutAPresenterMessagesAndFileNamesFail) {
    // This canvas is never given Init, so the host finds no presenter on the way to the
    // application and has to fail by itself.
    SkinnedCanvas* bare = new SkinnedCanvas;
    {
        // The view is declared before its host so that the host is destroyed first, and the block
        // ends before the canvas is released.
        Owner loose(bare, 3);
        MV2::Sdk3Helper looseHost(&loose);
        char bytes[] = "x";
        wchar_t full[8] = {};
        // The cast to const data selects a form that accepts it, since the object itself carries
        // more than one.
        EXPECT_EQ(looseHost.sendMessageToAudio(1, 1, static_cast<const void*>(bytes)), -1);
        EXPECT_EQ(looseHost.resolveFilename(L"a", 8, full), -1);
    }
    bare->release();
    EXPECT_TRUE(engineSide.messages.empty());
}

/// A skins folder in a fresh temporary folder, given to the process-wide resource manager for one test.
class Sdk3HelperResources : public Sdk3HelperTest {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "morvalent-sdk3-XXXXXX").string();
        // mkdtemp replaces the X's in place with a unique ending, so it needs a writable string,
        // and the finished path is read back from that same string.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The manager outlives a single test, so entries left under the view's handle 12 would
        // otherwise be counted as this test's.
        manager->resourceUris.erase(12);
        // Copied before the image folder is changed, so TearDown can put the whole table back.
        saved = manager->resourceFolders;
        // Joining with an empty last part makes the path end in a separator, giving ".../skins/".
        manager->resourceFolders[VornResourceType::Image] = (folder / "skins" / "").wstring();
        for (const char* skin : {"Blue", "default"}) {
            fs::create_directories(folder / "skins" / skin);
            // Both skins hold the same file name, so the path found tells which skin was used. The
            // content is the skin's name, which makes the Blue file 4 bytes long and the default
            // one 7. The unnamed stream closes at the end of the statement, so the file is
            // complete before a test reads it.
            std::ofstream(folder / "skins" / skin / "knob.png") << skin;
        }
    }
    void TearDown() override {
        manager->resourceFolders = saved;
        manager->resourceUris.erase(12);
        std::error_code ignored;
        // The form taking an error code does not throw on a file-system error, so failed cleanup
        // doesn't turn into a test failure.
        fs::remove_all(folder, ignored);
    }

    // Joins the addresses recorded under handle 12, each closed by a semicolon. An empty result
    // means nothing is recorded, and an address recorded twice would appear twice.
    std::string recorded() const {
        std::string uris;
        auto [first, last] = manager->resourceUris.equal_range(12);
        for (auto it = first; it != last; ++it)
            uris += it->second + ";";
        return uris;
    }

    VornResourceManager* manager = VornResourceManager::Instance();
    std::unordered_map<VornResourceType, std::wstring> saved;
    fs::path folder;
};

/// A return string that offers no string interface.
class RefusingString final : public vorn::IString {
public:
    // Refuses even the string interface it implements. A host that wrote through the pointer
    // without asking first would be caught by the touched flag.
    vorn::ReturnCode queryInterface(const vorn::MpGuid&, void** out) override {
        *out = nullptr;
        return -2;
    }
    // Fixed counts, because the object lives on the test's stack and must not delete itself.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setData(const char*, std::int32_t) override {
        touched = true;
        return 0;
    }
    std::int32_t getSize() override { return 0; }
    const char* getData() override { return ""; }
    bool touched = false;
};

TEST_F(Sdk3HelperResources, ResourcesResolveInTheCanvasSkinAndOnlyRegisteringRecords) {
    const std::string blueKnob = (folder / "skins" / "Blue" / "knob.png").string();
    vorn_sdk::MpString uri;
    // Looking up gives the full path but leaves no entry behind; the same request through
    // RegisterResourceUri below gives the same path and does record it.
    EXPECT_EQ(host.FindResourceU("knob", "png", &uri), 0);
    EXPECT_EQ(uri.str(), blueKnob);
    EXPECT_EQ(recorded(), "");

    EXPECT_EQ(host.RegisterResourceUri("knob", "png", &uri), 0);
    EXPECT_EQ(uri.str(), blueKnob);
    EXPECT_EQ(recorded(), blueKnob + ";");

    // Old text is put in first, so the empty result after the failed lookup shows that the host
    // clears the string and doesn't leave a path from an earlier call.
    uri.setData("stale", 5);
    EXPECT_EQ(host.FindResourceU("missing", "png", &uri), -1);
    EXPECT_EQ(uri.str(), "");

    RefusingString refusing;
    // The resource exists here, so -2 comes from the return string, unlike the -1 for a missing
    // resource. A null string gets the same -2.
    EXPECT_EQ(host.FindResourceU("knob", "png", &refusing), -2);
    EXPECT_EQ(host.RegisterResourceUri("knob", "png", nullptr), -2);
    EXPECT_FALSE(refusing.touched);

    EXPECT_EQ(host.ClearResourceUris(), 0);
    EXPECT_EQ(recorded(), "");
}

TEST_F(Sdk3HelperResources, OpenUriReadsTheFileOrAnswersNull) {
    vorn::IProtectedFile2* file = nullptr;
    ASSERT_EQ(host.OpenUri((folder / "skins" / "Blue" / "knob.png").c_str(), &file), 0);
    ASSERT_NE(file, nullptr);
    std::int64_t size = 0;
    file->getSize(&size);
    // Four bytes is the length of "Blue", the text SetUp wrote into this skin's file.
    EXPECT_EQ(size, 4);
    // The caller holds a reference to the opened file and has to give it back.
    file->release();

    // Only compared with null and never followed; it shows that a failed open overwrites the
    // result.
    vorn::IProtectedFile2* stale = reinterpret_cast<vorn::IProtectedFile2*>(&view);
    file = stale;
    EXPECT_EQ(host.OpenUri((folder / "nothing").c_str(), &file), -1);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(host.OpenUri("anything", nullptr), -1);
}

TEST_F(Sdk3HelperTest, TheDrawingFactoryIsTheCanvasOlderOneOrABridgeKeptPerFactory) {
    // An older GUI object keeps the bridge it was handed while the window changes factory.
    factory_window::Window window;
    factory_window::CurrentFactory first;
    factory_window::CurrentFactory second;
    canvas->setHost(&window);
    VornDrawing_API::IMpFactory* handed = nullptr;
    EXPECT_EQ(host.GetDrawingFactory(&handed), -1);  // the window has none
    EXPECT_EQ(handed, nullptr);

    window.factory = &first;
    ASSERT_EQ(host.GetDrawingFactory(&handed), 0);
    ASSERT_NE(handed, nullptr);
    void* real = nullptr;
    // Asking the bridge for the current interface hands out the real factory with a reference
    // added, which the release below gives back. The counts checked later depend on that pairing.
    ASSERT_EQ(handed->queryInterface(vorn::drawing::api::IFactory::guid, &real), 0);
    EXPECT_EQ(real, static_cast<vorn::drawing::api::IFactory*>(&first));
    first.release();
    VornDrawing_API::IMpFactory* again = nullptr;
    ASSERT_EQ(host.GetDrawingFactory(&again), 0);
    // Asking again for the same factory gives the same bridge, and the factory's count stays at
    // one, so no second bridge has taken hold of it.
    EXPECT_EQ(again, handed);
    EXPECT_EQ(first.references, 1) << "the bridge holds its factory";

    // A new factory gets its own bridge. The earlier one is kept, because a GUI object may still
    // be drawing through the pointer it was handed.
    window.factory = &second;
    ASSERT_EQ(host.GetDrawingFactory(&again), 0);
    ASSERT_EQ(again->queryInterface(vorn::drawing::api::IFactory::guid, &real), 0);
    EXPECT_EQ(real, static_cast<vorn::drawing::api::IFactory*>(&second));
    second.release();
    ASSERT_EQ(handed->queryInterface(vorn::drawing::api::IFactory::guid, &real), 0) << "the first bridge still lives";
    EXPECT_EQ(real, static_cast<vorn::drawing::api::IFactory*>(&first));
    first.release();

    int olderFace = 0;
    // When the factory offers an older face, the host returns that pointer itself and no bridge.
    // An int is enough to stand for it, since only its address is compared. The second factory
    // still counts one reference, held by the bridge made before.
    second.older = &olderFace;
    ASSERT_EQ(host.GetDrawingFactory(&again), 0);
    EXPECT_EQ(static_cast<void*>(again), &olderFace);
    EXPECT_EQ(second.references, 1);
    // The window is local to this test while the canvas lives until the fixture is destroyed, so
    // the canvas must let go of it first.
    canvas->setHost(nullptr);
    // The bridges belong to the helper, so the pointers to them in this test are no longer usable
    // after this.
    ownedHost.reset();
    EXPECT_EQ(first.references, 0) << "the bridges let go with the helper";
    EXPECT_EQ(second.references, 0);
}

TEST_F(Sdk3HelperTest, ServicesNotOfferedAnswerMinusOneAndNull) {
    using Call = std::function<vorn::ReturnCode(void**)>;
    VornDrawing_API::MP1_RECT rect{0, 0, 10, 10};
    // Each entry casts the untyped result pointer to the type its method wants, so one loop can
    // check them all for the same three things: -1, a cleared result, and -1 again without a
    // result pointer.
    const std::pair<const char*, Call> calls[] = {
        {"createPinIterator", [&](void** o) { return host.createPinIterator(reinterpret_cast<vorn::IMpPinIterator**>(o)); }},
        {"openProtectedFile", [&](void** o) { return host.openProtectedFile(L"a", reinterpret_cast<vorn::IProtectedFile**>(o)); }},
        {"GetDrawingFactory without a window", [&](void** o) { return host.GetDrawingFactory(reinterpret_cast<VornDrawing_API::IMpFactory**>(o)); }},
        // Without a dialog host on the canvas:
        {"createFileDialog", [&](void** o) { return host.createFileDialog(0, reinterpret_cast<vorn_gui::legacy::IMpFileDialog**>(o)); }},
        {"createPlatformMenu", [&](void** o) { return host.createPlatformMenu(&rect, reinterpret_cast<vorn_gui::legacy::IMpPlatformMenu**>(o)); }},
        {"createPlatformTextEdit", [&](void** o) { return host.createPlatformTextEdit(&rect, reinterpret_cast<vorn_gui::legacy::IMpPlatformText**>(o)); }},
    };
    for (const auto& [name, call] : calls) {
        void* out = &view;
        EXPECT_EQ(call(&out), -1) << name;
        EXPECT_EQ(out, nullptr) << name;
        EXPECT_EQ(call(nullptr), -1) << name << " with no result pointer";
    }
    wchar_t text[] = L"item";
    // These calls have no result pointer to clear, so only their answer is checked.
    EXPECT_EQ(host.LoadPresetFile_DEPRECATED("a.xmlpreset"), -1);
    EXPECT_EQ(host.setIdleTimer(1), -1);
    EXPECT_EQ(host.addContextMenuItem(text, 0, 0), -1);
    EXPECT_EQ(host.getNativeWindowHandle(), nullptr);
}

TEST_F(Sdk3HelperTest, DialogsComeFromTheCanvasDialogHostAndABoxShownAfterTheViewGetsNone) {
    dialogs::Log log;
    dialogs::FakeDialogHost dialogHost(log);
    canvas->setHost(&dialogHost);
    VornDrawing_API::MP1_RECT rect{0, 0, 10, 10};
    vorn_gui::legacy::IMpPlatformText* edit = nullptr;
    vorn_gui::legacy::IMpPlatformMenu* menu = nullptr;
    vorn_gui::legacy::IMpFileDialog* file = nullptr;
    vorn_gui::legacy::IMpOkCancelDialog* box = nullptr;
    ASSERT_EQ(host.createPlatformTextEdit(&rect, &edit), 0);
    ASSERT_EQ(host.createPlatformMenu(&rect, &menu), 0);
    ASSERT_EQ(host.createFileDialog(2, &file), 0);
    // Starts as the live menu's pointer, so null proves the refusal wrote to it. The menu itself
    // stays reachable through its own variable for the release at the end.
    vorn_gui::legacy::IMpPlatformMenu* unplaced = menu;
    EXPECT_EQ(host.createPlatformMenu(nullptr, &unplaced), -1) << "no rectangle";
    EXPECT_EQ(unplaced, nullptr);
    ASSERT_EQ(host.createOkCancelDialog(3, &box), 0);
    // Three entries for four objects: creating the OK/Cancel box does not reach the dialog host
    // yet.
    EXPECT_EQ(log, (dialogs::Log{"host.create textEdit rect", "host.create menu rect", "host.create file 2"}));

    box->SetTitle("T");
    box->SetText("B");
    // Only showing the box creates the real dialog, with the type, title and text gathered so far,
    // which the log notes as "3 T|B". The last entry is the showing and the one before it the
    // creation.
    EXPECT_EQ(box->ShowAsync(nullptr), 0);
    EXPECT_EQ(log.back(), "host.stock.showAsync");
    EXPECT_EQ(log[log.size() - 2], "host.create stock 3 T|B") << "the module's own dialog type";
    // The box is counted separately and outlives the helper. Shown after that, it must answer -1,
    // as the helper it came from is gone.
    ownedHost.reset();
    EXPECT_EQ(box->ShowAsync(nullptr), -1);
    // All four objects share this base, so one loop can give back the reference each create call
    // handed out.
    for (vorn::IMpUnknown* made : std::initializer_list<vorn::IMpUnknown*>{edit, menu, file, box})
        made->release();
    // The dialog host is a local that ends with this test, before the fixture releases the canvas.
    canvas->setHost(nullptr);
}

TEST_F(Sdk3HelperTest, CaptureGoesToTheCanvasAndIsReportedAsOneOrZero) {
    // Neither 0 nor 1, so the first check proves that the host wrote an answer.
    std::int32_t captured = -5;
    EXPECT_EQ(host.getCapture(captured), 0);
    EXPECT_EQ(captured, 0);
    EXPECT_EQ(host.setCapture(), 0);
    // The canvas records the module view as the holder, not the host object that passed the
    // request on.
    EXPECT_EQ(canvas->getCapture(), &view);
    EXPECT_EQ(host.getCapture(captured), 0);
    EXPECT_EQ(captured, 1);
    EXPECT_EQ(host.releaseCapture(), 0);
    EXPECT_EQ(canvas->getCapture(), nullptr);
    EXPECT_EQ(host.getCapture(captured), 0);
    EXPECT_EQ(captured, 0);
}

TEST_F(Sdk3HelperTest, RepaintsAModuleLocalRectangleOrTheWholeView) {
    view.arrange({100, 200, 180, 260});
    view.pluginRect = {4, 6, 70, 50};
    const VornDrawing_API::MP1_RECT knob{1, 2, 11, 12};
    // The rectangle is relative to the plug-in area, so both offsets are added. Left is 100 + 4 +
    // 1 = 105 and top 200 + 6 + 2 = 208; right is 100 + 4 + 11 = 115 and bottom 200 + 6 + 12 =
    // 218.
    EXPECT_EQ(host.invalidateRect(&knob), 0);
    // Without a rectangle the view's full bounds are repainted, and the plug-in area's offset
    // plays no part.
    EXPECT_EQ(host.invalidateRect(nullptr), 0);
    ASSERT_EQ(canvas->repainted.size(), 2u);
    const vorn::drawing::Rect shifted = canvas->repainted[0];
    const vorn::drawing::Rect whole = canvas->repainted[1];
    EXPECT_EQ(std::vector<float>({shifted.left, shifted.top, shifted.right, shifted.bottom}),
              std::vector<float>({105, 208, 115, 218}));
    EXPECT_EQ(std::vector<float>({whole.left, whole.top, whole.right, whole.bottom}),
              std::vector<float>({100, 200, 180, 260}));
}

// The split of a file name into the resource name and type that both hosts look up.
TEST(ResourceNameAndType, SplitsAtTheLastDot) {
    struct Case {
        const char* fileName;
        const char* name;
        const char* type;
    };
    // The dot itself goes into neither half, so "knob" and "trailing." both end up with an empty
    // type. A name that starts with its only dot has an empty name and keeps the rest as its type.
    const Case cases[] = {
        {"knob.png", "knob", "png"},
        {"archive.tar.gz", "archive.tar", "gz"},
        {"knob", "knob", ""},
        {"trailing.", "trailing", ""},
        {".hidden", "", "hidden"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const auto [name, type] = MV2::VornHelper::splitResourceFileName(c.fileName);
        EXPECT_EQ(name, c.name) << c.fileName;
        EXPECT_EQ(type, c.type) << c.fileName;
    }
}

TEST(MpString, KeepsExactlyTheBytesGivenAndEmptiesForNoSize) {
    vorn_sdk::MpString text;
    // The zero in the middle makes the size count: treated as C text, this would stop after "ab".
    EXPECT_EQ(text.setData("ab\0cd", 5), 0);
    EXPECT_EQ(text.getSize(), 5);
    // Compares six bytes for a size of five. The sixth is the literal's own closing zero, so this
    // also checks that the string adds one.
    EXPECT_EQ(std::memcmp(text.getData(), "ab\0cd", 6), 0) << "terminated after the bytes";
    for (std::int32_t size : {0, -3}) {
        // Filled again before each size, so an empty result comes from the next call and not from
        // the round before.
        text.setData("ab", 2);
        EXPECT_EQ(text.setData("xyz", size), 0);
        EXPECT_EQ(text.getSize(), 0) << size;
        EXPECT_STREQ(text.getData(), "") << size;
    }

    void* out = &text;
    EXPECT_EQ(text.queryInterface(vorn::MP_IID_UI_HOST, &out), -2);
    EXPECT_EQ(out, nullptr);
    for (const vorn::MpGuid& id : {vorn::MP_IID_RETURNSTRING, vorn::api::IUnknown::guid}) {
        EXPECT_EQ(text.queryInterface(id, &out), 0);
        EXPECT_EQ(out, static_cast<vorn::IString*>(&text));
    }
}

}  // namespace
