// The editor base: pin enrolment and values, host attachment and the neutral
// defaults every GUI object starts from.
#include "sdk/PluginEditor.h"
#include "sdk/fake_gui_host.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vorn;
using namespace vorn::editor;
using vorn::drawing::Point;
using vorn::drawing::Size;

namespace {

// Declaration order sets the ids, from level as 0 to label as 3. Reordering the members would
// break the ids passed to setPin in the tests.
struct Knob final : PluginEditor {
    Pin<float> level;
    Pin<bool> active;
    Pin<std::int32_t> choice;
    Pin<std::string> label;
};

// The knob comes back with one reference, which each test gives back through release(); no test
// deletes it directly.
Knob* makeKnob() { return PluginEditorBase::make<Knob>(); }

// The value is copied to the front of a zeroed 16-byte buffer, so T must be trivially copyable and
// no larger than that. Passing a size of its own lets a test announce a length other than
// sizeof(T).
template <class T>
void feed(PluginEditor& editor, std::int32_t pin, const T& value, std::int32_t size = sizeof(T)) {
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, &value, sizeof(T));
    editor.setPin(pin, 0, size, bytes);
}

}  // namespace

TEST(PluginEditor, PinsEnrolInDeclarationOrderAndNeverIntoAFinishedEditor) {
    Knob* knob = makeKnob();
    ASSERT_EQ(knob->pins().size(), 4u);
    EXPECT_EQ(knob->level.getId(), 0);
    EXPECT_EQ(knob->label.getId(), 3);

    Pin<float> stray;  // made after the factory returned
    // An id of -1 marks a pin that belongs to no editor.
    EXPECT_EQ(stray.getId(), -1);
    EXPECT_EQ(knob->pins().size(), 4u);
    knob->release();
}

TEST(PluginEditor, AnEditorMadeWithoutTheFactoryStopsEnrollingOnceHosted) {
    fake_gui::Host host;
    auto* knob = new Knob;
    // With plain new there is no factory to end enrolment, so attaching the host does it. The
    // stray pin therefore has to be created after this call.
    knob->setHost(host.root());
    Pin<float> stray;
    EXPECT_EQ(stray.getId(), -1);
    EXPECT_EQ(knob->pins().size(), 4u);
    knob->setHost(nullptr);
    knob->release();
}

TEST(PluginEditor, SetPinHandsBytesToThePinAndRejectsIdsOutOfRange) {
    Knob* knob = makeKnob();
    // With four pins the valid ids are 0 to 3, so -1 and 4 lie just outside at either end. The
    // data pointer is null, so the id has to be checked before any bytes are read.
    EXPECT_EQ(knob->setPin(-1, 0, 4, nullptr), -1);
    EXPECT_EQ(knob->setPin(4, 0, 4, nullptr), -1);

    feed(*knob, 0, 0.75f);
    EXPECT_FLOAT_EQ(knob->level.value(), 0.75f);
    const char text[] = "Cutoff";
    // The size of 6 leaves out the terminating zero: a text pin takes its length from the size and
    // not from the contents.
    EXPECT_EQ(knob->setPin(3, 0, 6, reinterpret_cast<const std::uint8_t*>(text)), 0);
    EXPECT_EQ(knob->label.value(), "Cutoff");
    knob->release();
}

TEST(PluginEditor, FixedSizePinsIgnoreValuesOfAnotherSize) {
    Knob* knob = makeKnob();
    feed(*knob, 0, 0.5f);
    // The literal 2.0 is a double, so its eight bytes do not match the pin's four and the earlier
    // 0.5 has to stay.
    feed(*knob, 0, 2.0, 8);  // 8 bytes for a float pin
    EXPECT_FLOAT_EQ(knob->level.value(), 0.5f);

    feed(*knob, 1, std::int32_t{1}, 4);  // 4 bytes for a bool pin
    EXPECT_FALSE(knob->active.value());
    feed(*knob, 1, true);
    EXPECT_TRUE(knob->active.value());
    knob->release();
}

TEST(PluginEditor, SetHostNullClearsEveryHostAndPinHost) {
    fake_gui::Host host;
    Knob* knob = makeKnob();
    knob->setHost(host.root());
    // One reference is held for each of the four host interfaces: editor, dialog, input and
    // drawing.
    EXPECT_EQ(host.references, 4);
    EXPECT_NE(knob->getEditorHost(), nullptr);
    EXPECT_NE(knob->getDialogHost(), nullptr);
    EXPECT_NE(knob->getInputHost(), nullptr);
    EXPECT_NE(knob->getDrawingHost(), nullptr);
    // The pin's pointer to the editor host is not counted, or the total above would be higher than
    // 4.
    EXPECT_EQ(knob->level.getHost(), knob->getEditorHost());

    knob->setHost(nullptr);
    // Detaching gives the references back at once, while the knob itself is still alive.
    EXPECT_EQ(host.references, 0);
    EXPECT_EQ(knob->getEditorHost(), nullptr);
    EXPECT_EQ(knob->getDialogHost(), nullptr);
    EXPECT_EQ(knob->getInputHost(), nullptr);
    EXPECT_EQ(knob->getDrawingHost(), nullptr);
    for (PinBase* pin : knob->pins())
        EXPECT_EQ(pin->getHost(), nullptr);
    knob->release();
}

TEST(PluginEditor, ReleasingTheLastReferenceLetsGoOfTheHosts) {
    fake_gui::Host host;
    host.answersDrawing = false;  // a host without a face leaves it null
    Knob* knob = makeKnob();
    knob->setHost(host.root());
    EXPECT_EQ(knob->getDrawingHost(), nullptr);
    EXPECT_EQ(host.references, 3);
    knob->addRef();
    // release() returns the count that remains. The hosts are let go when it reaches 0, without a
    // call to setHost(nullptr) first.
    EXPECT_EQ(knob->release(), 1);
    EXPECT_EQ(knob->release(), 0);
    EXPECT_EQ(host.references, 0);
}

TEST(PluginEditor, MeasureFallsBackTo100By100ForAnEmptyAvailableSize) {
    Knob* knob = makeKnob();
    struct Case {
        Size available, desired;
    };
    // One empty or negative dimension is enough to replace both: {0, 300} gives {100, 100} rather
    // than {100, 300}. A size with both dimensions positive is returned as it is, even when
    // smaller than 100.
    for (const Case& c : {Case{{0, 300}, {100, 100}}, Case{{50, 20}, {50, 20}}, Case{{-5, 10}, {100, 100}}}) {
        Size desired;
        knob->measure(&c.available, &desired);
        EXPECT_EQ(desired.width, c.desired.width);
        EXPECT_EQ(desired.height, c.desired.height);
    }
    knob->release();
}

TEST(PluginEditor, DefaultsTakeTheWheelButNotButtonsKeysMenusOrTips) {
    Knob* knob = makeKnob();
    const Point p{1, 1};
    // A result of 0 means the editor accepts the call, and -1 leaves it unhandled.
    EXPECT_EQ(knob->hitTest(p, 0), 0);
    EXPECT_EQ(knob->onMouseWheel(p, 0, 120), 0);
    EXPECT_EQ(knob->onPointerDown(p, 0x10), -1);
    EXPECT_EQ(knob->onPointerMove(p, 0), -1);
    EXPECT_EQ(knob->onPointerUp(p, 0x10), -1);
    EXPECT_EQ(knob->onKeyPress(L'a'), -1);
    EXPECT_EQ(knob->populateContextMenu(p, nullptr), -1);
    EXPECT_EQ(knob->getToolTip(p, nullptr), -1);

    const vorn::drawing::Rect r{1, 2, 30, 40};
    knob->arrange(&r);
    vorn::drawing::Rect clip;
    knob->getClipArea(&clip);
    // The clip area is the rectangle last passed to arrange(), so its right edge is the 30 given
    // above.
    EXPECT_EQ(clip.right, 30);
    knob->release();
}

TEST(PluginEditor, QueryInterfaceGivesTheThreeFacesAndRefusesOthers) {
    Knob* knob = makeKnob();
    void* out = nullptr;
    ASSERT_EQ(knob->queryInterface(&api::IUnknown::guid, &out), 0);
    // Each interface may sit at its own address within the object, hence the casts. A query for
    // IUnknown is answered with the IEditor address.
    EXPECT_EQ(out, static_cast<api::IEditor*>(knob));
    ASSERT_EQ(knob->queryInterface(&api::IInputClient::guid, &out), 0);
    EXPECT_EQ(out, static_cast<api::IInputClient*>(knob));
    ASSERT_EQ(knob->queryInterface(&api::IDrawingClient::guid, &out), 0);
    EXPECT_EQ(out, static_cast<api::IDrawingClient*>(knob));
    // Three successful queries added a reference each to the one from the factory, making 4, so
    // the first release leaves 3.
    EXPECT_EQ(knob->release(), 3);

    // The pointer starts out non-null so that any write would show: a refused query returns -2 and
    // leaves the caller's pointer alone.
    void* untouched = &out;
    EXPECT_EQ(knob->queryInterface(&api::IDrawingHost::guid, &untouched), -2);
    EXPECT_EQ(untouched, &out);
    while (knob->release() > 0) {
    }
}
