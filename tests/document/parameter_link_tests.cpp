/*
 * Checks the link through which parameter code reaches the module tree, the document and the
 * application without knowing them directly. Questions about a module go in with the module
 * pointer, while engine and document requests go in with a patch manager and are followed to the
 * document's current application. One test swaps in an application that has a queue; the other
 * keeps the fixture's own and expects null.
 */
#include "document_fixture.h"

#include "foundation/message_queues.h"
#include "foundation/queued_users.h"
#include "parameters/CPatchManager.h"
#include "parameters/ParameterServices.h"

namespace
{
// An application whose engine runs: it hands out a real queue and its waiting senders.
struct RunningApplication : RecordingApplication
{
    // Both objects belong to the application and are handed out by address, so the test can
    // compare pointers to see that the link passes them on unchanged.
    vorn::hosting::interThreadQue queue{4096};
    vorn::hosting::QueuedUsers senders{1, 1};

    vorn::hosting::interThreadQue* MessageQueToDspOrNull() override { return &queue; }
    vorn::hosting::QueuedUsers* PendingDspClients() override { return &senders; }
};
} // namespace

TEST_F(DocumentTest, AParameterReachesItsModuleDocumentAndTheApplicationsEngineLink)
{
    RunningApplication running;
    NotificationLog runningLog;
    running.RegisterObserver(&runningLog);
    doc.setApplication(&running);

    auto* sub = add<CContainer>(L"Container");
    CUG* gain = add(L"Gain", sub);
    ParameterServices& link = parameterServices();

    EXPECT_EQ(link.modulePath(gain), root->GetName() + L"/" + sub->GetName() + L"/" + gain->GetName());
    EXPECT_EQ(link.moduleHandle(gain), gain->handle);
    EXPECT_EQ(link.moduleTypeId(gain), L"Gain");
    std::wstring level;
    ASSERT_TRUE(link.pinDefault(gain, L"Level", level));
    EXPECT_EQ(level, L"0.5");
    EXPECT_FALSE(link.pinDefault(gain, L"No such pin", level));
    EXPECT_FALSE(link.containerIgnoresProgramChange(gain));
    // The setting is made on the container, but the question is asked about the module inside it.
    sub->GetPlug(3)->SetDefault(L"1"); // "Ignore Program Change"
    EXPECT_TRUE(link.containerIgnoresProgramChange(gain));

    // The argument true asks for the parameter to be created if it is missing, so the test has a
    // real parameter and through it a manager.
    PatchParameter_base* polyphony = root->my_patch_manager()->GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
    ASSERT_NE(polyphony, nullptr);
    CPatchManager& manager = *polyphony->getPatchManager();
    EXPECT_EQ(link.MessageQueToDsp(manager), &running.queue);
    EXPECT_EQ(link.PendingDspClients(manager), &running.senders);

    doc.SetModified(false);
    link.setDocModified(manager);
    EXPECT_TRUE(doc.IsModified());
    const int before = running.invalidations;
    link.invalidateDsp(manager);
    EXPECT_EQ(running.invalidations, before + 1);
    link.editParameter(manager, *polyphony);
    EXPECT_EQ(runningLog.count(73), 1);

    // The fixture's document outlives the local application, so it must be given the old one back
    // before that object is destroyed.
    doc.setApplication(&app);
    running.UnRegisterObserver(&runningLog);
}

TEST_F(DocumentTest, WithoutAnEngineTheParameterLinkHasNoQueue)
{
    PatchParameter_base* polyphony = root->my_patch_manager()->GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
    ASSERT_NE(polyphony, nullptr);
    EXPECT_EQ(parameterServices().MessageQueToDsp(*polyphony->getPatchManager()), nullptr);
    // A null module gives an empty path.
    EXPECT_EQ(parameterServices().modulePath(nullptr), L"");
}
