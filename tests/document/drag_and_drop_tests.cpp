// A module dragged out of the browser, or activated in it, on its way to the view.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentApplication.h"
#include "document/ModuleDragAndDropManager.h"

namespace
{
// Keeps notifications and cursor changes in one list, so a test can compare their order relative
// to each other and not just their number.
struct Observed : Notifiable
{
    std::vector<std::string> events; ///< "cursor on", "7 <id>", "7 null", "75 <id>" in order

    void OnNotify(Notifier*, int32_t code, void* data) override
    {
        // The data is read as a C string, which holds for the codes the drag manager sends here. A
        // null pointer marks the end of a drag and is written as the word null.
        events.push_back(std::to_string(code) + " " + (data ? static_cast<const char*>(data) : "null"));
    }
};

struct QuietApplication : DocumentApplication
{
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
};

class DragAndDropTest : public ::testing::Test
{
protected:
    DragAndDropTest()
    {
        application.RegisterObserver(&observed);
        manager.SetCursorHandler([this](bool on) { observed.events.push_back(on ? "cursor on" : "cursor off"); });
    }
    // observed is destroyed before application, so it must stop observing first.
    ~DragAndDropTest() override { application.UnRegisterObserver(&observed); }

    QuietApplication application;
    Observed observed;
    ModuleDragAndDropManager manager{&application};
};
} // namespace

TEST_F(DragAndDropTest, ADragBeginsAndEndsOnce)
{
    manager.EndDrag();
    EXPECT_TRUE(observed.events.empty()) << "idle: nothing to end";

    manager.BeginDrag("Oscillator");
    manager.BeginDrag("Filter");
    manager.EndDrag();
    manager.EndDrag();
    // A second BeginDrag replaces the first without ending it: no cursor off stands between the
    // two ids. The second EndDrag adds nothing.
    EXPECT_EQ(observed.events, (std::vector<std::string>{"cursor on", "7 Oscillator", "cursor on", "7 Filter",
                                                         "cursor off", "7 null"}));
    EXPECT_FALSE(manager.isDragging());
}

TEST_F(DragAndDropTest, AnEmptyIdEndsTheDrag)
{
    manager.BeginDrag("Oscillator");
    observed.events.clear();
    // An empty id while dragging has the same effect as EndDrag, with the cursor restored before
    // observers hear.
    manager.BeginDrag("");
    EXPECT_EQ(observed.events, (std::vector<std::string>{"cursor off", "7 null"}));
}

TEST_F(DragAndDropTest, InsertingAtTheViewCentreEndsADragFirst)
{
    manager.BeginDrag("Oscillator");
    observed.events.clear();
    manager.InsertAtViewCenter("Filter");
    EXPECT_EQ(observed.events, (std::vector<std::string>{"cursor off", "7 null", "75 Filter"}));
    EXPECT_EQ(manager.insertId(), "Filter");

    observed.events.clear();
    // An empty id is ignored here: no notification is sent and the id of the last insertion stays.
    manager.InsertAtViewCenter("");
    EXPECT_TRUE(observed.events.empty());
    EXPECT_EQ(manager.insertId(), "Filter") << "keeps its last value";
}

TEST_F(DragAndDropTest, WithoutACursorHandlerObserversAreStillTold)
{
    ModuleDragAndDropManager bare(&application);
    bare.BeginDrag("Oscillator");
    bare.EndDrag();
    EXPECT_EQ(observed.events, (std::vector<std::string>{"7 Oscillator", "7 null"}));

    // Without an application the drag state still changes, but InsertAtViewCenter returns before
    // it would end the drag.
    ModuleDragAndDropManager detached(nullptr);
    detached.BeginDrag("Oscillator");
    EXPECT_TRUE(detached.isDragging());
    detached.InsertAtViewCenter("Filter");
    EXPECT_TRUE(detached.isDragging()) << "nothing happens without an application";
}
