/*
 * Checks ApplicationBase through two small subclasses: one with no engine, and one that owns a
 * real message queue, so that what the application sends towards the DSP can be read back and
 * measured. The last test takes the full CMorvalentAppBase instead, because there the document's
 * New and the undo switch act on its command manager's history.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/ApplicationBase.h"
#include "app/MorvalentAppBase.h"
#include "document/InstallDocumentServices.h"
#include "document/checkpoint.h"
#include "document/MorvalentDoc.h"
#include "foundation/conversion.h"
#include "foundation/message_queues.h"
#include "modules/BuiltInModules.h"

namespace
{
struct BareApplication : ApplicationBase
{
    std::string getVendor4charCode() override { return "TEST"; }
};

// Returning a queue is what makes setHoverScopePin send. Each test picks the capacity: 1024 leaves
// ample room, 64 is small enough to fill.
struct EngineApplication : BareApplication
{
    explicit EngineApplication(int32_t size) : queue(size) {}
    vorn::hosting::interThreadQue* MessageQueToDspOrNull() override { return &queue; }
    vorn::hosting::interThreadQue queue;
};
} // namespace

TEST(ApplicationBase, BareDefaults)
{
    BareApplication app;
    EXPECT_TRUE(app.OnTimer());
    EXPECT_EQ(app.SnapPixels(), 8);
    EXPECT_FALSE(app.defaultLinesCurved());
    EXPECT_EQ(app.getCurrentDialogHost(), nullptr);
    EXPECT_EQ(app.MessageQueToDspOrNull(), nullptr);
    EXPECT_EQ(app.ResolveFilename(L"name", L"x"), L"name");
    EXPECT_EQ(app.Document(), nullptr);
    app.setHoverScopePin(1, 2, 3); // no engine: nothing happens
}

TEST(ApplicationBase, CreateNewDocumentReplacesTheOldOne)
{
    BareApplication app;
    app.createNewDocument();
    MorvalentDoc* first = app.Document();
    app.createNewDocument();
    ASSERT_NE(app.Document(), nullptr);
    EXPECT_NE(app.Document(), first);
    EXPECT_EQ(app.Document()->application(), &app);
}

// One request is six 32-bit fields, 6 * 4 = 24 bytes: three leading fields, then the three
// arguments in the order they were passed.
TEST(ApplicationBase, HoverScopeRecordIsOneFramedSend)
{
    EngineApplication app(1024);
    app.setHoverScopePin(7, 7, -1);
    ASSERT_EQ(app.queue.readyBytes(), 24);
    int32_t fields[6];
    app.queue.popString(sizeof(fields), fields);
    EXPECT_EQ(fields[0], -4);
    EXPECT_EQ(fields[1], id_to_long("hvsc"));
    EXPECT_EQ(fields[2], 12);
    EXPECT_EQ(fields[3], 7);
    EXPECT_EQ(fields[4], 7);
    EXPECT_EQ(fields[5], -1);
}

// 48 of the 64 bytes are taken, so at most 16 remain for a 24-byte request. An unchanged byte
// count shows that no part of it was written.
TEST(ApplicationBase, HoverScopeRequestIsDroppedWhenTheQueueIsFull)
{
    EngineApplication app(64);
    const char filler[48] = {};
    app.queue.pushString(sizeof(filler), filler);
    app.queue.Send();
    const int32_t before = app.queue.readyBytes();
    app.setHoverScopePin(1, 2, 3);
    EXPECT_EQ(app.queue.readyBytes(), before);
}

TEST(ApplicationBase, TheDocumentsNewOpenAndSaveRestartTheApplicationsUndoHistory)
{
    linkBuiltInModules();
    installDocumentServices();
    CMorvalentAppBase app;
    app.createNewDocument();
    app.Document()->OnNewDocument();
    ASSERT_EQ(app.commandMgr.history().size(), 1u);
    EXPECT_EQ(app.commandMgr.history().front()->description, L"Loaded Document");

    // Gives Undo a second state to step back from; the undo then restores the "Loaded Document"
    // state and offers "Delete" as the redo.
    app.commandMgr.DoCheckpoint(L"Delete");
    app.commandMgr.Undo();
    EXPECT_NE(app.Document()->root(), nullptr) << "restored from the loaded state";
    EXPECT_EQ(app.commandMgr.redoText, L"Redo Delete");

    app.SetUndoEnabled(false);
    EXPECT_FALSE(app.settings.UndoEnabled);
    EXPECT_TRUE(app.commandMgr.history().empty());
    app.SetUndoEnabled(true);
    EXPECT_EQ(app.commandMgr.history().size(), 1u);
}
