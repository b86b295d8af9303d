#pragma once

// Wires drawn with the pointer in a program's structure view into and out of a
// container's box, on whatever drawing factory that program's view has: a
// "1 KHz Tone" dragged onto the container's spare, the container's next spare
// dragged onto a module's input, their undo and redo, and the design saved and
// opened again. Both main-window suites run it on their real application.

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CommandMgr.h"
#include "document/ConnectionRules.h"
#include "document/MorvalentDoc.h"
#include "document/PlugIO4.h"
#include "editor/ModuleViewStruct.h"
#include "editor/Presenter.h"
#include "editor/TopView.h"
#include "foundation/conversion.h"
#include "registry/UgDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace container_wiring {

using vorn::drawing::Point;

/// Rebuilds the view from the document, as the presenter's timer would; every box is new after it.
inline void refresh(MV2::TopView& view) {
    if (view.Presenter() != nullptr)
        view.Presenter()->RefreshView();
}

/// The box the view shows for the module.
inline MV2::ModuleViewStruct* boxOf(MV2::TopView& view, const CDocOb* module) {
    if (view.Presenter() == nullptr || module == nullptr)
        return nullptr;
    return dynamic_cast<MV2::ModuleViewStruct*>(view.Presenter()->HandleToObject(module->handle));
}

/// The module's box rows after a rebuild, top to bottom, each "<name" on the left edge or "name>" on the right.
inline std::vector<std::string> rows(MV2::TopView& view, const CDocOb* module) {
    refresh(view);
    std::vector<std::string> out;
    MV2::ModuleViewStruct* box = boxOf(view, module);
    if (box == nullptr)
        return out;
    const float right = box->getLayoutRect().right;
    for (const MV2::pinViewInfo& pin : box->pins)
        if (pin.visible) {
            const bool onRight = box->getConnectionPoint(MV2::CableType::StructureCable, pin.index).x == right;
            out.push_back(onRight ? pin.name + ">" : "<" + pin.name);
        }
    return out;
}

/// Which row of a box a drag starts or ends at.
struct RowPick {
    const CDocOb* module;
    std::function<bool(const MV2::pinViewInfo&)> wanted;
    float dy = 0.0f;  // moved up or down from the row's middle
};

/// A point 2 units inside the box edge beside the picked row's circle, where a person grabs a pin;
/// (0, 0) and a failure when there is no such row.
inline Point grab(MV2::TopView& view, const RowPick& pick) {
    MV2::ModuleViewStruct* box = boxOf(view, pick.module);
    if (box == nullptr) {
        ADD_FAILURE() << "no box";
        return {};
    }
    for (const MV2::pinViewInfo& pin : box->pins)
        if (pin.visible && pick.wanted(pin)) {
            const Point p = box->getConnectionPoint(MV2::CableType::StructureCable, pin.index);
            return {pin.direction == 0 ? p.x + 2.0f : p.x - 2.0f, p.y + pick.dy};
        }
    ADD_FAILURE() << "no such row";
    return {};
}

/// Presses on the one row and releases on the other, moving in steps, as a window hands pointer
/// input to its centre view.
inline void drag(MV2::TopView& view, const RowPick& fromRow, const RowPick& toRow) {
    refresh(view);
    const Point from = grab(view, fromRow);
    const Point to = grab(view, toRow);
    const vorn::drawing::Matrix3x2 m = view.getViewTransform();
    const auto window = [&m](Point p) {
        return Point{p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
    };
    constexpr int kNewContact = 0x01;
    constexpr int kFirstButton = 0x10;
    view.onPointerMove(window(from), 0);
    view.onPointerDown(window(from), kNewContact | kFirstButton);
    for (int step = 1; step <= 4; ++step) {
        const float t = static_cast<float>(step) / 4.0f;
        view.onPointerMove(window({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}), kFirstButton);
    }
    view.onPointerUp(window(to), 0);
}

inline bool isSpare(const MV2::pinViewInfo& pin) { return pin.autoDuplicate && pin.isContainerIoPlug; }

/// The module's first pin of that direction and datatype, or null.
inline IPlug* pinOf(CUG* module, EDirection direction, EPlugDataType datatype) {
    for (int i = 0; module != nullptr && i < module->plugCount(); ++i) {
        IPlug* pin = module->GetPlug(i);
        if (!pin->isUiPlug() && pin->GetDirection() == direction && pin->getDatatype() == datatype &&
            !pin->isUnusedSpare())
            return pin;
    }
    return nullptr;
}

/// The container's IO pins that are in use, in order.
inline std::vector<CPlugIO4*> ioPins(CUG* module) {
    std::vector<CPlugIO4*> out;
    for (int i = 0; module != nullptr && i < module->plugCount(); ++i)
        if (auto* io = dynamic_cast<CPlugIO4*>(module->GetPlug(i)); io != nullptr && !io->isUnusedSpare())
            out.push_back(io);
    return out;
}

inline CUG* moduleWithId(CContainer* container, const std::wstring& id) {
    for (CDocOb* child : container->childList())
        if (auto* module = dynamic_cast<CUG*>(child); module != nullptr && module->moduleId() == id)
            return module;
    return nullptr;
}

inline CContainer* firstContainer(CContainer* container) {
    for (CDocOb* child : container->childList())
        if (auto* inner = dynamic_cast<CContainer*>(child))
            return inner;
    return nullptr;
}

/// What the program under test hands the scenario.
struct Program {
    std::function<CContainer*()> root;           // the open document's root container
    std::function<MV2::TopView*()> rootView;     // its structure view, shown in the window
    std::function<CommandMgr*()> history;        // the application's undo history
    std::function<bool(const std::wstring&)> saveAndReopen;  // then the window shows the new root
};

/// The whole scenario; `what` names the program in failure messages.
inline void wireIntoAndOutOfAContainer(const Program& program, const std::string& what) {
    SCOPED_TRACE(what);
    MV2::TopView* view = program.rootView();
    ASSERT_NE(view, nullptr);
    MV2::IPresenter* presenter = view->Presenter();
    ASSERT_NE(presenter, nullptr);
    CContainer* root = program.root();
    ASSERT_NE(presenter->AddModule(L"1 KHz Tone", {0, 0}), -1);
    ASSERT_NE(presenter->AddModule(L"Container", {240, 0}), -1);
    ASSERT_NE(presenter->AddModule(L"Oscillator", {480, 0}), -1);
    CUG* tone = moduleWithId(root, L"1 KHz Tone");
    CContainer* box = firstContainer(root);
    CUG* osc = moduleWithId(root, L"Oscillator");
    ASSERT_TRUE(tone && box && osc);
    // Inside, a "Sound Out" waits for what comes in.
    const int soundHandle = root->Document()->handleOwner()->GenerateUniqueHandleValue(false);
    CUG* sound = dynamic_cast<CUG*>(box->OnNewUG(256, L"Sound Out", soundHandle, {120, 120}));
    ASSERT_NE(sound, nullptr);

    EXPECT_EQ(rows(*view, box), (std::vector<std::string>{"<Visible", "<Spare"})) << "an empty container: its spare";
    MV2::ModuleViewStruct* shown = boxOf(*view, box);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(isSpare(shown->pins.back()));

    // A tone output dragged onto the spare: one step, a new IO pin outside and in, a new spare on both.
    const RowPick toneOut{tone, [](const MV2::pinViewInfo& p) { return p.direction == 1 && p.datatype == DT_AUDIO; }};
    const RowPick spareRow{box, isSpare};
    const std::size_t stepsBefore = program.history()->history().size();
    drag(*view, toneOut, spareRow);
    EXPECT_EQ(program.history()->history().size(), stepsBefore + 1);
    EXPECT_EQ(program.history()->undoText, L"Undo Connect");
    std::vector<CPlugIO4*> outer = ioPins(box);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0]->GetDirection(), DR_IN);
    EXPECT_EQ(outer[0]->getDatatype(), DT_AUDIO);
    ASSERT_NE(outer[0]->tiedPlug, nullptr);
    CUG* io = outer[0]->tiedPlug->UG();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->parent, box);
    EXPECT_EQ(outer[0]->tiedPlug->GetDirection(), DR_OUT) << "inside it feeds the modules";
    EXPECT_TRUE(outer[0]->IsConnectedTo(pinOf(tone, DR_OUT, DT_AUDIO)));
    EXPECT_NE(box->GetSparePlug(), nullptr);
    EXPECT_NE(io->GetSparePlug(), nullptr);
    const std::string signal = WStringToUtf8(outer[0]->getName());
    EXPECT_EQ(rows(*view, box), (std::vector<std::string>{"<Visible", "<" + signal, "<Spare"}));

    // The new spare dragged onto the oscillator's first input: the container gains an output.
    std::string firstInput;
    {
        refresh(*view);
        MV2::ModuleViewStruct* oscView = boxOf(*view, osc);
        ASSERT_NE(oscView, nullptr);
        for (const MV2::pinViewInfo& pin : oscView->pins)
            if (pin.visible && pin.direction == 0 && firstInput.empty())
                firstInput = pin.name;
    }
    ASSERT_FALSE(firstInput.empty());
    drag(*view, spareRow, {osc, [&](const MV2::pinViewInfo& p) { return p.direction == 0 && p.name == firstInput; }});
    EXPECT_EQ(program.history()->history().size(), stepsBefore + 2);
    outer = ioPins(box);
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[1]->GetDirection(), DR_OUT);
    ASSERT_EQ(outer[1]->GetNumConnections(), 1);
    CLine2* outWire = outer[1]->Connectors().front();
    EXPECT_EQ((outWire->from == outer[1] ? outWire->to : outWire->from)->UG(), osc);
    const std::string back = WStringToUtf8(outer[1]->getName());
    const std::vector<std::string> wiredRows = rows(*view, box);
    EXPECT_EQ(wiredRows, (std::vector<std::string>{"<Visible", "<" + signal, back + ">", "<Spare"}));

    // Undo takes the second wire and its pin on both sides away; Redo brings both back.
    ASSERT_NE(outer[1]->tiedPlug, nullptr);
    CUG* ioOut = outer[1]->tiedPlug->UG();
    ASSERT_NE(ioOut, nullptr);
    const std::size_t ioPinsInside = ioPins(ioOut).size();
    const int32_t ioOutHandle = ioOut->handle;
    // After the canvas sized the box to its new pins, the design is rebuilt: everything is found again.
    const auto findAgain = [&] {
        root = program.root();
        box = firstContainer(root);
        osc = moduleWithId(root, L"Oscillator");
        sound = box != nullptr ? moduleWithId(box, L"Sound Out") : nullptr;
        ioOut = dynamic_cast<CUG*>(root->Document()->handleOwner()->HandleToObjectWithNull(ioOutHandle));
        view = program.rootView();
        presenter = view != nullptr ? view->Presenter() : nullptr;
        return box != nullptr && osc != nullptr && sound != nullptr && ioOut != nullptr && presenter != nullptr;
    };
    program.history()->Undo();
    ASSERT_TRUE(findAgain());
    EXPECT_EQ(ioPins(box).size(), 1u);
    EXPECT_EQ(ioPins(ioOut).size(), ioPinsInside - 1);
    EXPECT_EQ(rows(*view, box), (std::vector<std::string>{"<Visible", "<" + signal, "<Spare"}));
    program.history()->Redo();
    ASSERT_TRUE(findAgain());
    ASSERT_EQ(ioPins(box).size(), 2u);
    EXPECT_EQ(ioPins(ioOut).size(), ioPinsInside);
    EXPECT_EQ(ioPins(box)[1]->GetNumConnections(), 1);
    EXPECT_EQ(rows(*view, box), wiredRows);

    // Inside, the tone's pin is wired on to the "Sound Out".
    IPlug* soundIn = nullptr;
    for (int i = 0; i < sound->plugCount() && soundIn == nullptr; ++i)
        if (sound->GetPlug(i)->GetDirection() == DR_IN && sound->GetPlug(i)->getDatatype() == DT_AUDIO)
            soundIn = sound->GetPlug(i);
    ASSERT_NE(soundIn, nullptr);
    ASSERT_NE(ConnectPlugs(ioPins(box)[0]->tiedPlug, soundIn, -1), nullptr);

    // The container's input has its direction now: a wire from another input is never offered it,
    // so a drop there finds no pin, connects nothing and records no step.
    {
        const int settled = box->getPlugIdx(ioPins(box)[0]);
        int otherInput = -1;
        for (int i = 0; i < osc->plugCount() && otherInput < 0; ++i)
            if (osc->GetPlug(i)->GetDirection() == DR_IN && osc->GetPlug(i)->GetNumConnections() == 0 &&
                !osc->GetPlug(i)->isUiPlug())
                otherInput = i;
        ASSERT_GE(otherInput, 0);
        const std::size_t steps = program.history()->history().size();
        const int wires = ioPins(box)[0]->GetNumConnections();
        EXPECT_FALSE(presenter->CanConnect(MV2::CableType::StructureCable, osc->handle, otherInput, box->handle, settled));
        EXPECT_EQ(ioPins(box)[0]->GetNumConnections(), wires);
        EXPECT_EQ(ioPins(box).size(), 2u);
        EXPECT_EQ(program.history()->history().size(), steps);
        EXPECT_EQ(rows(*view, box), wiredRows);
    }

    // Saved and opened again: pins, ties, the outer and the inner wires and the box's rows are back.
    ASSERT_TRUE(program.saveAndReopen(L"wired.morvalent"));
    root = program.root();
    ASSERT_NE(root, nullptr);
    box = firstContainer(root);
    tone = moduleWithId(root, L"1 KHz Tone");
    ASSERT_TRUE(box && tone);
    outer = ioPins(box);
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0]->GetDirection(), DR_IN);
    EXPECT_EQ(outer[1]->GetDirection(), DR_OUT);
    EXPECT_TRUE(outer[0]->IsConnectedTo(pinOf(tone, DR_OUT, DT_AUDIO)));
    ASSERT_NE(outer[0]->tiedPlug, nullptr);
    sound = moduleWithId(box, L"Sound Out");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(outer[0]->tiedPlug->GetNumConnections(), 1);
    EXPECT_EQ(outer[0]->tiedPlug->Connectors().front()->to->UG(), sound);
    EXPECT_NE(box->GetSparePlug(), nullptr);
    view = program.rootView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(rows(*view, box), wiredRows);
}

}  // namespace container_wiring
