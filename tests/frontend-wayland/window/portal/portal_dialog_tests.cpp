/*
 * Checks file dialogs that go through the desktop portal, from the options they send to the single
 * completion they report. Most tests start a fake portal that logs each call as a line of JSON and
 * answers as its arguments tell it. A dialog is created, filled and shown, and the test then pumps
 * the bus until the callback has its result. A pending dialog holds references to itself and to
 * its callback, so the reference counts show whether a request has really ended. The cases in
 * which the bus is absent or lost run in a child process.
 */
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/PortalFileDialog.h"
#include "frontend-wayland/window/WaylandFrameBase.h"
#include "portal_fixture.h"

#include <gtest/gtest.h>

namespace vorn::wayland {
namespace {

// Lives on the stack, so release only counts down and never deletes. A count other than 1 at the
// end means that a dialog still holds the callback or released it too often.
class Answers final : public vorn::api::IFileDialogCallback
{
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        if (*iid != vorn::api::IFileDialogCallback::guid && *iid != vorn::api::IUnknown::guid) {
            *out = nullptr;
            return ReturnCodes::NoSupport;
        }
        *out = static_cast<vorn::api::IFileDialogCallback*>(this);
        addRef();
        return ReturnCodes::Ok;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    ReturnCode onComplete(ReturnCode result, const char* path) override
    {
        // The path is copied into a std::string, which must not be built from null, so a cancelled
        // dialog has to pass an empty string.
        results.emplace_back(result, path);
        return ReturnCodes::Ok;
    }
    int32_t references = 1;
    std::vector<std::pair<ReturnCode, std::string>> results;
};

/// A frame host off screen: its file dialogs need only the portal bus.
class BareFrame final : public WaylandFrameBase
{
public:
    InputDispatch& inputDispatch() override { return input; }
    InputDispatch input;
};

/// An open popup menu as the connection sees it.
struct OpenPopup final : IPopupTeardown
{
    void closeSurfaces() override { ++closed; }
    int closed = 0;
};

vorn::api::IFileDialog* createDialog(WaylandFrameBase& frame, int32_t type)
{
    vorn::api::IUnknown* made = nullptr;
    EXPECT_EQ(frame.createFileDialog(type, &made), ReturnCodes::Ok);
    void* face = nullptr;
    EXPECT_EQ(made->queryInterface(&vorn::api::IFileDialog::guid, &face), ReturnCodes::Ok);
    // The query added a reference of its own, so the creation reference is given back and the
    // caller ends up with exactly one.
    made->release();
    return static_cast<vorn::api::IFileDialog*>(face);
}

class PortalDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_PORTAL_RIG();
        ASSERT_FALSE(sharedBusAddress().empty()) << "the tests' dbus-daemon did not start";
    }
};

TEST_F(PortalDialogTest, RequestCarriesTheDialogsOptionsInOrder)
{
    struct Case
    {
        int32_t type;
        const char* name;
        const char* folder;
        std::vector<std::pair<const char*, const char*>> extensions;
        const char* call; // as the chooser logged it
    };
    // One frame and thus one bus serves all cases, so the tokens count from vorn1 to vorn4 and the
    // order of the cases matters. The folder travels as bytes with a closing zero: "/tmp" is 47,
    // 116, 109, 112, 0. Null names and null or empty folders are left out, as are filters without
    // an extension. A missing or empty description falls back to the extension, as in "wav
    // (*.wav)".
    const Case cases[] = {
        {1, "a.xmlpreset", "/tmp", {{"xmlpreset", nullptr}},
         R"j({"method":"SaveFile","parent":"wayland:first","title":"Save File","options":[)j"
         R"j(["handle_token","s","vorn1"],["current_name","s","a.xmlpreset"],)j"
         R"j(["current_folder","ay",[47,116,109,112,0]],)j"
         R"j(["filters","a(sa(us))",[["xmlpreset (*.xmlpreset)",[[0,"*.xmlpreset"]]]]]]})j"},
        {0, nullptr, nullptr, {},
         R"j({"method":"OpenFile","parent":"wayland:first","title":"Open File","options":[)j"
         R"j(["handle_token","s","vorn2"]]})j"},
        {0, "song.morvalent", "", {{nullptr, "None"}, {"", "Empty"}, {"xmlpreset", "Preset"}, {"wav", ""}},
         R"j({"method":"OpenFile","parent":"wayland:first","title":"Open File","options":[)j"
         R"j(["handle_token","s","vorn3"],["current_name","s","song.morvalent"],)j"
         R"j(["filters","a(sa(us))",[["Preset (*.xmlpreset)",[[0,"*.xmlpreset"]]],["wav (*.wav)",[[0,"*.wav"]]]]]]})j"},
        {2, nullptr, nullptr, {},
         R"j({"method":"OpenFile","parent":"wayland:first","title":"Open File","options":[)j"
         R"j(["handle_token","s","vorn4"],["directory","b",true]]})j"},
    };
    FakePortal portal({"--code", "1"});
    ASSERT_TRUE(portal.ready()) << portal.errorText();
    BareFrame frame;
    Connection offline;
    frame.connection = &offline;
    for (const Case& c : cases) {
        OpenPopup menu;
        // The connection is given one open popup per pass. It must be closed when the dialog is
        // created, before anything is shown.
        offline.livePopups = {&menu};
        frame.exportedHandle = "wayland:first";
        vorn::api::IFileDialog* dialog = createDialog(frame, c.type);
        EXPECT_EQ(menu.closed, 1);
        // A handle that arrives later does not reach a dialog made before.
        frame.exportedHandle = "wayland:later";
        for (const auto& [extension, description] : c.extensions)
            EXPECT_EQ(dialog->addExtension(extension, description), ReturnCodes::Ok);
        dialog->setInitialFilename(c.name);
        dialog->setInitialDirectory(c.folder);
        Answers answers;
        ASSERT_EQ(dialog->showAsync(nullptr, &answers), ReturnCodes::Ok);
        // The caller lets go while the request is still running; the dialog must keep itself alive
        // until the answer has been delivered.
        dialog->release();
        EXPECT_EQ(portal.nextLine(), c.call);
        ASSERT_TRUE(pumpUntil(frame.portalBus, [&] { return !answers.results.empty(); }));
        EXPECT_EQ(answers.results, (std::vector<std::pair<ReturnCode, std::string>>{{ReturnCodes::Cancel, ""}}));
        EXPECT_EQ(answers.references, 1);
    }
}

TEST_F(PortalDialogTest, ResponsesCompleteOnceWithThePathOrCancelled)
{
    struct Case
    {
        const char* shows;
        std::vector<std::string> portal;
        ReturnCode result;
        const char* path;
    };
    // Only the first URI counts. "%20" becomes a space, while "%zz" is no valid escape and stays
    // as written, and a plus sign is kept. A cancelling code wins over any URI sent with it, and a
    // success without a usable file URI is reported as cancelled too.
    const Case cases[] = {
        {"the first URI decoded", {"--uri", "file:///tmp/a%20b%zz.txt", "--uri", "file:///tmp/other"},
         ReturnCodes::Ok, "/tmp/a b%zz.txt"},
        {"plus kept", {"--uri", "file:///tmp/a+b"}, ReturnCodes::Ok, "/tmp/a+b"},
        {"cancelled", {"--code", "1", "--uri", "file:///tmp/x"}, ReturnCodes::Cancel, ""},
        {"ended otherwise", {"--code", "2"}, ReturnCodes::Cancel, ""},
        {"no uris", {}, ReturnCodes::Cancel, ""},
        {"another scheme", {"--uri", "smb://host/share/x"}, ReturnCodes::Cancel, ""},
        {"a NUL would name another file", {"--uri", "file:///tmp/a%00.txt"}, ReturnCodes::Cancel, ""},
        {"the portal refuses the call", {"--reply", "error"}, ReturnCodes::Cancel, ""},
        {"answered on another path", {"--reply", "moved", "--uri", "file:///tmp/moved"}, ReturnCodes::Ok,
         "/tmp/moved"},
        {"a forged answer from another client", {"--forge", "--uri", "file:///tmp/chosen"}, ReturnCodes::Ok,
         "/tmp/chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        FakePortal portal(c.portal);
        ASSERT_TRUE(portal.ready()) << portal.errorText();
        PortalBus bus;
        auto* dialog = new PortalFileDialog(bus, 0, "");
        Answers answers;
        ASSERT_EQ(dialog->showAsync(nullptr, &answers), ReturnCodes::Ok);
        // The path is copied while the caller still holds a reference, because the dialog may be
        // gone once it has answered.
        const std::string path = dialog->requestPath;
        EXPECT_TRUE(bus.isWatched(path));
        dialog->release();
        ASSERT_TRUE(pumpUntil(bus, [&] { return !answers.results.empty(); })) << portal.errorText();
        // Anything still on its way counts too.
        pumpUntil(bus, [] { return false; }, 150);
        EXPECT_EQ(answers.results, (std::vector<std::pair<ReturnCode, std::string>>{{c.result, c.path}}));
        EXPECT_EQ(answers.references, 1);
        EXPECT_FALSE(bus.isWatched(path));
    }
}

TEST_F(PortalDialogTest, ReleasingAPendingDialogClosesItsChooser)
{
    // The portal takes the request but doesn't answer it, so the dialog stays pending until the
    // test ends it.
    FakePortal portal({"--hold"});
    ASSERT_TRUE(portal.ready()) << portal.errorText();
    PortalBus bus;
    Answers answers;

    auto* pending = new PortalFileDialog(bus, 1, "");
    ASSERT_EQ(pending->showAsync(nullptr, &answers), ReturnCodes::Ok);
    const std::string path = pending->requestPath;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(portal.nextLine().rfind(R"j({"method":"SaveFile")j", 0), 0u);
    // One reference is the test's own and the other is held by the pending dialog.
    EXPECT_EQ(answers.references, 2);
    pending->release(); // the caller's
    pumpUntil(bus, [] { return false; }, 100);
    // The dialog's own reference keeps the request alive after the caller's is gone. The next
    // release drops that one too, which has to end the watch, free the callback and send Close on
    // the request's path.
    EXPECT_TRUE(bus.isWatched(path));
    pending->release(); // the last: the chooser is still shown
    EXPECT_FALSE(bus.isWatched(path));
    EXPECT_EQ(answers.references, 1);
    EXPECT_EQ(portal.nextLine(), R"j({"method":"Close","path":")j" + path + R"j("})j");

    // An idle dialog has nothing to close.
    auto* idle = new PortalFileDialog(bus, 0, "");
    EXPECT_EQ(idle->release(), 0);
    // An empty string means that no line came within the wait, so the portal was told nothing
    // about the idle dialog.
    EXPECT_EQ(portal.nextLine(1), "");
    // Releasing a pending dialog is not an answer: the callback is let go without being called.
    EXPECT_TRUE(answers.results.empty());
}

TEST(PortalDialogAlone, AddExtensionAndQueryInterface)
{
    PortalBus bus;
    auto* dialog = new PortalFileDialog(bus, 0, "");
    dialog->addExtension("xmlpreset", nullptr);
    dialog->addExtension(nullptr, "Nothing");
    dialog->addExtension("", "Nothing");
    dialog->addExtension("wav", "");
    // Of the four calls, the two without an extension add nothing, and the other two take the
    // extension as their label.
    ASSERT_EQ(dialog->filters.size(), 2u);
    EXPECT_EQ(dialog->filters[0].label, "xmlpreset");
    EXPECT_EQ(dialog->filters[1].label, "wav");

    // Starts non-null so that the check below proves the refused query cleared the output.
    void* face = reinterpret_cast<void*>(dialog);
    EXPECT_EQ(dialog->queryInterface(&vorn::api::IColorDialog::guid, &face), ReturnCodes::NoSupport);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(dialog->release(), 0);
}

TEST(PortalDialogBus, WithoutABusShowAsyncFailsAndNothingAnswers)
{
    // The bus address comes from the environment, so a separate process is used and the changed
    // variable touches nothing else.
    Child client({MORVALENT_PORTAL_CLIENT, "no-bus"},
                 {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morvalent-bus"}});
    ASSERT_TRUE(client.started());
    EXPECT_TRUE(client.waitForLine("show -1", 10)) << client.linesSeen();
    // A show that fails at once reports through its return value only, and the callback must not
    // be called as well.
    EXPECT_TRUE(client.waitForLine("calls 0", 10)) << client.linesSeen();
    EXPECT_EQ(client.wait(), 0) << client.errorText();
}

TEST(PortalDialogBus, LosingTheBusEndsThePendingDialogAndNotTheProgram)
{
    SKIP_WITHOUT_PORTAL_RIG();
    // This test stops its daemon, so it needs one of its own: the shared one serves the other
    // tests.
    auto daemon = std::make_unique<BusDaemon>();
    ASSERT_FALSE(daemon->address().empty());
    {
        // The inner scope destroys the client and the portal before the daemon that they are
        // connected to.
        FakePortal portal({"--hold"}, daemon->address());
        ASSERT_TRUE(portal.ready()) << portal.errorText();
        Child client({MORVALENT_PORTAL_CLIENT, "lost"}, {{"DBUS_SESSION_BUS_ADDRESS", daemon->address()}});
        ASSERT_TRUE(client.waitForLine("show 0", 10)) << client.linesSeen() << client.errorText();
        EXPECT_EQ(portal.nextLine().rfind(R"j({"method":"OpenFile")j", 0), 0u);
        daemon->stop();
        // Losing the bus must end the pending dialog with a completion, or its caller would wait
        // forever. The path is empty, as for any dialog without a choice.
        EXPECT_TRUE(client.waitForLine(R"j(complete -3 "")j", 10)) << client.linesSeen();
        EXPECT_TRUE(client.waitForLine("show again -1", 10)) << client.linesSeen();
        // The second show fails without a completion, so the count stays at the one from the lost
        // request.
        EXPECT_TRUE(client.waitForLine("calls 1", 10)) << client.linesSeen();
        // A normal exit shows that the client outlived the lost connection, at which libdbus would
        // by default have ended it.
        EXPECT_EQ(client.wait(), 0) << client.errorText();
    }
}

} // namespace
} // namespace vorn::wayland
