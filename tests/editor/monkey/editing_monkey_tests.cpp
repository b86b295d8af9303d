// A long random editing run through the real application: a window that opens
// one real canvas at a time the way the programs' windows do, the properties
// panel beside it, both painted by the CPU renderer after every step as a window
// paints them. After each step the document must hold together, every view must
// show only what exists and the undo history must hold exactly what the step records.
// The content check: after an Undo the project form reads exactly as it did just
// before the undone step, after a Redo exactly as it did just after it, whatever was
// done between the steps (edits that record no step of their own among them).
//
// MONKEY_SEED and MONKEY_STEPS in the environment run another seed or a longer run;
// a failure names the seed and the step, so the same run can be made again, and with
// MONKEY_DUMP naming a folder it leaves the texts it compared there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "app/MorvalentApp.h"
#include "app/started_app.h"
#include "cpugfx/CountedPtr.h"
#include "cpugfx/Factory.h"
#include "cpugfx/TextEngineWiring.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/CommandMgr.h"
#include "document/MorvalentDoc.h"
#include "document/checkpoint.h"
#include "document/plug4.h"
#include "editor/ContainerView.h"
#include "editor/ContainerViewStruct.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleView.h"
#include "editor/PropertiesBrowser.h"
#include "editor/view_tree.h"
#include "export/ExportAsPlugin.h"
#include "foundation/PathText.h"
#include "foundation/TimerManager.h"
#include "foundation/home_sandbox.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"
#include "uikit/host_doubles.h"

#include <tinyxml2.h>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using namespace vorn::ui::builder;

constexpr int kStructure = 256;
constexpr int kPanel = 128;
constexpr Rect kCanvasArea{0, 0, 640, 480};
constexpr Rect kPanelArea{0, 0, 270, 480};
// The views draw at these scales: every part of a module box is still drawn (its texts above half
// size), and the panel has no sizes it leaves out. Pixels were most of a step's time under the
// sanitizers.
constexpr float kCanvasScale = 0.6f;
constexpr float kPanelScale = 0.3f;
// Between repaints of what a step invalidated, the whole of both views, as a window shown again does.
constexpr std::uint32_t kWholeRepaintEvery = 16;

/// The main window of the run: one canvas at a time on the container the application opens,
/// closed when that container goes, as the programs' windows do.
class MonkeyWindow final : public QuietWindow, public Notifiable {
public:
    MonkeyWindow() {
        vorn::drawing::wireCpuTextEngine(factory);
        vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
        factory.createCpuRenderTarget({static_cast<std::uint32_t>(kCanvasArea.right * kCanvasScale),
                                       static_cast<std::uint32_t>(kCanvasArea.bottom * kCanvasScale)},
                                      0, &made, 1.0f);
        target = made;
    }
    ~MonkeyWindow() override {
        closeView();
        if (target != nullptr)
            target->release();
    }

    void CloseAllViews() override { closeView(); }
    void OpenView(CContainer* container, int type) override {
        if (container == nullptr)
            return;
        closeView();
        MV2::TopView* made = type == kStructure ? static_cast<MV2::TopView*>(new MV2::ContainerViewStruct({7968, 7968}))
                                                : static_cast<MV2::TopView*>(new MV2::ContainerViewPanel({7968, 7968}));
        made->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        presenter = new MV2::MfcDocPresenter(container, type, {});
        made->setDocument(presenter);
        container->RegisterObserver(this);
        view = made;
        shown = container;
        viewType = type;
        opened = true;
    }
    /// A window lays out the view it shows when it shows it: a view opened and replaced at once
    /// (a restore reopens every view) never is.
    void arrangeShown() {
        if (view != nullptr && opened)
            view->arrange(&kCanvasArea);
    }

    void OnNotify(Notifier* sender, int32_t code, void*) override {
        if (code != Notifier::GoingAwayCode)
            return;
        sender->UnRegisterObserver(this);
        if (static_cast<Notifier*>(shown) == sender) {
            shown = nullptr;
            closeView();
        }
    }

    void closeView() {
        if (shown != nullptr)
            shown->UnRegisterObserver(this);
        shown = nullptr;
        presenter = nullptr;
        if (view != nullptr)
            std::exchange(view, nullptr)->release();
    }

    /// Paints the client as a window does: what its host was told to invalidate since the last
    /// paint, or all of it.
    void paint(vorn::api::IDrawingClient* client, host_doubles::Host& from, float scale, bool whole) {
        Rect damage{};
        bool damaged = false;
        for (const Rect& r : from.invalidated) {
            if (r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1) {
                whole = true;
                continue;
            }
            damage = damaged ? Rect{std::min(damage.left, r.left), std::min(damage.top, r.top),
                                    std::max(damage.right, r.right), std::max(damage.bottom, r.bottom)}
                             : r;
            damaged = true;
        }
        from.invalidated.clear();
        if (!whole && !damaged)
            return;
        target->beginDraw();
        const vorn::drawing::Matrix3x2 scaled{scale, 0, 0, scale, 0, 0};
        target->setTransform(&scaled);
        if (!whole)
            target->pushAxisAlignedClip(&damage);
        client->render(target);
        if (!whole)
            target->popAxisAlignedClip();
        target->endDraw();
    }

    vorn::cpugfx::Factory factory;
    vorn::drawing::api::IBitmapRenderTarget* target = nullptr;
    host_doubles::Host host;
    host_doubles::Host panelHost;
    MV2::TopView* view = nullptr;
    MV2::MfcDocPresenter* presenter = nullptr;  // owned by the view
    CContainer* shown = nullptr;
    int viewType = kStructure;
    bool opened = false;  // a canvas not yet painted, which a window paints whole
};

/// What a step leaves in the history, as the step foresees it from the state before it.
struct Recorded {
    enum class Kind { Nothing, One, Fresh, Moves };
    Kind kind = Kind::Nothing;
    std::wstring entry;  // One: the new entry's description
    int moves = 0;       // Moves: undo -1, redo +1, 0 with nothing to undo or redo

    static Recorded nothing() { return {}; }
    static Recorded one(const wchar_t* entry) { return {Kind::One, entry, 0}; }
    static Recorded one(std::wstring entry) { return {Kind::One, std::move(entry), 0}; }
    static Recorded oneIf(bool recorded, const wchar_t* entry) { return recorded ? one(entry) : nothing(); }
    /// A new design, an open and a save start the history again.
    static Recorded fresh() { return {Kind::Fresh, {}, 0}; }
    static Recorded move(int by) { return {Kind::Moves, {}, by}; }
};

/// Attributes and elements of the view state: which views are open, where they look. Opening a
/// view changes them and a restore reopens its views, so they are no part of the content check;
/// nor is the size of a structure box, which the canvas fits to the box's pins.
bool viewState(const char* name) {
    static const char* const names[] = {"ViewOpenFlags",  "PanelLocationCenter", "StructLocationCenter",
                                        "PanelLocationZoom", "StructLocationZoom", "PanelLocation",
                                        "StructLocation", "PanelScroll", "StructScroll",
                                        "SelectedViewHandle", "SelectedViewType"};
    return std::any_of(std::begin(names), std::end(names), [name](const char* n) { return std::strcmp(n, name) == 0; });
}

void dropViewState(tinyxml2::XMLElement* element) {
    // The canvas fits a structure box to its pins whenever it shows it, and places one that has no
    // place yet when it first shows it; the person places it.
    if (std::strcmp(element->Name(), "structRect") == 0) {
        if (element->IntAttribute("l") == 0 && element->IntAttribute("t") == 0 && element->IntAttribute("r") == 0 &&
            element->IntAttribute("b") == 0) {
            element->DeleteAttribute("l");
            element->DeleteAttribute("t");
            element->SetAttribute("unplaced", true);
        }
        element->DeleteAttribute("r");
        element->DeleteAttribute("b");
    }
    // A container's box on its parent's panel is fitted to what the container's own panel shows.
    if (std::strcmp(element->Name(), "PanelWndPosition") == 0 &&
        (element->IntAttribute("l") != element->IntAttribute("r") ||
         element->IntAttribute("t") != element->IntAttribute("b"))) {
        element->DeleteAttribute("r");
        element->DeleteAttribute("b");
        element->SetAttribute("sized", true);
    }
    std::vector<std::string> attributes;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        if (viewState(a->Name()))
            attributes.emplace_back(a->Name());
    for (const std::string& name : attributes)
        element->DeleteAttribute(name.c_str());
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;) {
        tinyxml2::XMLElement* next = child->NextSiblingElement();
        if (viewState(child->Name()))
            element->DeleteChild(child);
        else
            dropViewState(child);
        child = next;
    }
}

/// A box a canvas places or sizes by itself when it first shows it: a structure box without a
/// place, a panel rectangle without a size.
bool unplaced(const tinyxml2::XMLElement* rect) {
    if (std::strcmp(rect->Name(), "structRect") == 0)
        return rect->BoolAttribute("unplaced");
    if (std::strcmp(rect->Name(), "PanelWndPosition") == 0 || std::strcmp(rect->Name(), "panelRect") == 0)
        return !rect->BoolAttribute("sized") && rect->IntAttribute("l") == rect->IntAttribute("r") &&
               rect->IntAttribute("t") == rect->IntAttribute("b");
    return false;
}

/// The rectangles, as module handle and element name, that no canvas has placed or sized yet, and
/// whether the place is missing too (then a canvas also places it).
void unplacedBoxes(const tinyxml2::XMLElement* element, std::map<std::string, bool>& boxes) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (element->Attribute("handle") != nullptr && unplaced(child))
            boxes[std::string(element->Attribute("handle")) + " " + child->Name()] =
                std::strcmp(child->Name(), "structRect") == 0 ||
                (child->IntAttribute("l") == 0 && child->IntAttribute("t") == 0);
        unplacedBoxes(child, boxes);
    }
}

void dropPlaces(tinyxml2::XMLElement* element, const std::map<std::string, bool>& boxes) {
    for (tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;) {
        tinyxml2::XMLElement* next = child->NextSiblingElement();
        const char* handle = element->Attribute("handle");
        const auto box = handle != nullptr ? boxes.find(std::string(handle) + " " + child->Name()) : boxes.end();
        if (box != boxes.end() && box->second) {
            element->DeleteChild(child);
        } else if (box != boxes.end()) {
            child->DeleteAttribute("r");
            child->DeleteAttribute("b");
            child->DeleteAttribute("sized");
        } else {
            dropPlaces(child, boxes);
        }
        child = next;
    }
}

/// The text without what a canvas gives a box by itself where either text shows a box without it:
/// a place, or a size. A view showing it places and sizes it, and a restore shows other views than
/// the person did; a person never leaves a box without a place or a size.
std::string withoutCanvasPlaces(const std::string& text, const std::string& one, const std::string& other) {
    tinyxml2::XMLDocument first;
    tinyxml2::XMLDocument second;
    tinyxml2::XMLDocument xml;
    if (first.Parse(one.c_str()) != tinyxml2::XML_SUCCESS || second.Parse(other.c_str()) != tinyxml2::XML_SUCCESS ||
        xml.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
        return text;
    std::map<std::string, bool> boxes;
    unplacedBoxes(first.RootElement(), boxes);
    std::map<std::string, bool> more;
    unplacedBoxes(second.RootElement(), more);
    for (const auto& [box, place] : more)
        boxes[box] = boxes[box] || place;
    if (boxes.empty())
        return text;
    dropPlaces(xml.RootElement(), boxes);
    tinyxml2::XMLPrinter printer(nullptr, true);
    xml.Print(&printer);
    return printer.CStr();
}

/// Where two project texts part, with some text around it.
std::string whereTheyDiffer(const std::string& expected, const std::string& found) {
    std::size_t at = 0;
    while (at < expected.size() && at < found.size() && expected[at] == found[at])
        ++at;
    const std::size_t from = at > 160 ? at - 160 : 0;
    return "expected ..." + expected.substr(from, 320) + "...\n   found ..." + found.substr(from, 320) + "...";
}

std::uint32_t environmentNumber(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

class EditingMonkey : public HomeSandbox {
protected:
    void SetUp() override {
        HomeSandbox::SetUp();
        app = std::make_unique<MorvalentApp>();
        startApplication(*app, window);
        // The application prints what it would show; the run keeps only the last step's.
        savedOut = std::cout.rdbuf(quiet.rdbuf());
        app->SetUndoEnabled(true);
        panel = new PropertiesBrowser(app.get());
        panel->setHost(static_cast<vorn::api::IDrawingHost*>(&window.panelHost));
        panel->arrange(&kPanelArea);
        panel->Init();
        for (const auto& [key, entry] : ModuleFactory_Editor::Instance().ExportModuleNames())
            if (entry.id.rfind(L"*P=", 0) != 0)
                moduleIds.push_back(entry.id);
        app->OnFileNew2();
    }
    void TearDown() override {
        if (panel != nullptr)
            panel->release();
        window.closeView();
        stopApplication(*app);
        app.reset();
        std::cout.rdbuf(savedOut);
        HomeSandbox::TearDown();
    }

    std::uint32_t pick(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(random() % n); }
    CommandMgr& history() { return *app->undoHistory(); }
    MorvalentDoc* doc() { return app->Document(); }

    /// The container the canvas shows, else the root.
    CContainer* here() {
        if (window.shown != nullptr)
            return window.shown;
        return doc() != nullptr ? doc()->root() : nullptr;
    }
    std::vector<CUG*> modulesHere() {
        std::vector<CUG*> found;
        if (CContainer* c = here())
            for (CDocOb* child : c->childList())
                if (auto* module = dynamic_cast<CUG*>(child))
                    found.push_back(module);
        return found;
    }
    std::vector<CLine2*> wiresHere() {
        std::vector<CLine2*> found;
        if (CContainer* c = here())
            for (CDocOb* child : c->childList())
                if (auto* wire = dynamic_cast<CLine2*>(child))
                    found.push_back(wire);
        return found;
    }
    template <class T>
    T* anyOf(const std::vector<T*>& list) {
        return list.empty() ? nullptr : list[pick(static_cast<std::uint32_t>(list.size()))];
    }
    MV2::IPresenter* presenter() { return window.presenter; }
    Point somewhere() { return {static_cast<float>(20 + pick(500)), static_cast<float>(20 + pick(400))}; }

    // ---- the steps --------------------------------------------------------------------

    Recorded insertModule() {
        if (presenter() == nullptr || moduleIds.empty())
            return {};
        const std::wstring& id = moduleIds[pick(static_cast<std::uint32_t>(moduleIds.size()))];
        return Recorded::oneIf(presenter()->AddModule(id, somewhere()) >= 0, L"Insert Module");
    }
    Recorded select() {
        if (presenter() == nullptr)
            return {};
        CUG* module = anyOf(modulesHere());
        presenter()->ObjectClicked(module != nullptr ? module->handle : -1, pick(3) == 0 ? 0x0004 : 0);
        return {};
    }
    /// What the shown container holds selected: anything, and modules (an IO module among them).
    struct Selection {
        bool any = false;
        bool modules = false;
        bool ioModule = false;
    };
    Selection selectionHere() {
        Selection found;
        if (CContainer* c = here())
            for (CDocOb* child : c->childList()) {
                if (!child->selected)
                    continue;
                found.any = true;
                if (dynamic_cast<CLine2*>(child) != nullptr)
                    continue;
                found.modules = true;
                found.ioModule = found.ioModule || (child->GetFlags() & CF_FLAGS::IO_MODULE) != 0;
            }
        return found;
    }
    Recorded command(MV2::PresenterCommand command) {
        if (presenter() == nullptr)
            return {};
        const Selection selection = selectionHere();
        presenter()->OnCommand(command, -1);
        switch (command) {
        case MV2::PresenterCommand::Delete: return Recorded::oneIf(selection.any, L"Delete");
        // Copying refuses an IO module, and then nothing is cut.
        case MV2::PresenterCommand::Cut: return Recorded::oneIf(selection.any && !selection.ioModule, L"Cut");
        case MV2::PresenterCommand::Paste: return Recorded::one(L"Paste");
        case MV2::PresenterCommand::Containerize:
            return Recorded::oneIf(selection.modules && !selection.ioModule, L"Containerize");
        default: return {};
        }
    }
    Recorded wire() {
        CUG* from = anyOf(modulesHere());
        CUG* to = anyOf(modulesHere());
        if (presenter() == nullptr || from == nullptr || to == nullptr || from->plugCount() == 0 ||
            to->plugCount() == 0)
            return {};
        const auto fromPin = static_cast<std::int32_t>(pick(static_cast<std::uint32_t>(from->plugCount())));
        const auto toPin = static_cast<std::int32_t>(pick(static_cast<std::uint32_t>(to->plugCount())));
        if (!presenter()->CanConnect(MV2::CableType::StructureCable, from->handle, fromPin, to->handle, toPin))
            return {};
        return Recorded::oneIf(presenter()->AddConnector(from->handle, fromPin, to->handle, toPin, false), L"Connect");
    }
    Recorded unwire() {
        CLine2* line = anyOf(wiresHere());
        if (presenter() == nullptr || line == nullptr)
            return {};
        presenter()->OnCommand(MV2::PresenterCommand::Delete, line->handle);
        return Recorded::one(L"Delete");
    }
    Recorded move() {
        if (presenter() == nullptr)
            return {};
        presenter()->DragSelection({static_cast<float>(pick(60)) - 30, static_cast<float>(pick(60)) - 30});
        presenter()->NotDragging();
        return Recorded::one(L"Drag");
    }
    Recorded openContainer() {
        std::vector<CContainer*> containers;
        for (CUG* module : modulesHere())
            if (auto* c = dynamic_cast<CContainer*>(module))
                containers.push_back(c);
        CContainer* inner = anyOf(containers);
        if (inner != nullptr && pick(2) == 0)
            app->OpenView(inner, pick(2) == 0 ? kStructure : kPanel);
        else if (doc() != nullptr && doc()->root() != nullptr)
            app->OpenView(doc()->root(), pick(2) == 0 ? kStructure : kPanel);
        return {};
    }
    Recorded closeAndShowRoot() {
        window.closeView();
        if (doc() != nullptr && doc()->root() != nullptr)
            app->OpenView(doc()->root(), kStructure);
        return {};
    }
    Recorded commitProperty() {
        std::vector<TextEditView*> texts;
        std::vector<ComboBoxView*> combos;
        std::vector<TickBox*> ticks;
        collectViews(*panel, texts);
        collectViews(*panel, combos);
        collectViews(*panel, ticks);
        std::vector<ToggleSwitch*> switches;
        collectViews(*panel, switches);
        static const char* const typed[] = {"Lead", "7", "-3.5", "", "FF00AA", "zebra", "99999999999", "4.5"};
        const std::string before = content();
        const std::uint32_t kind = pick(4);
        if (kind == 0 && !texts.empty()) {
            TextEditView* edit = anyOf(texts);
            if (edit->onChanged)
                edit->onChanged(typed[pick(std::size(typed))]);
        } else if (kind == 1 && !combos.empty()) {
            ComboBoxView* combo = anyOf(combos);
            if (combo->onSelected)
                combo->onSelected(static_cast<int>(pick(3)));
        } else if (kind == 2 && !switches.empty()) {
            ToggleSwitch* flag = anyOf(switches);
            if (flag->setValue)
                flag->setValue(!flag->value.get());
        } else if (!ticks.empty()) {
            TickBox* tick = anyOf(ticks);
            if (tick->setValue)
                tick->setValue(pick(2) == 0);
        }
        detail = " " + std::to_string(kind);
        // A commit that changed the design is one step; one that changed nothing records nothing.
        return content() != before ? Recorded::one(kPanelStep) : Recorded::nothing();
    }
    /// Edits that record no step of their own; a later step's Undo must keep them.
    Recorded unrecorded() {
        if (presenter() == nullptr)
            return {};
        const std::uint32_t which = pick(7);
        detail = " " + std::to_string(which);
        switch (which) {
        case 0: presenter()->OnCommand(MV2::PresenterCommand::BringToFront, -1); break;
        case 1: presenter()->OnCommand(MV2::PresenterCommand::SendToBack, -1); break;
        case 2:
            if (CUG* module = anyOf(modulesHere()))
                presenter()->ResizeModule(module->handle, static_cast<std::int32_t>(pick(3)),
                                          static_cast<std::int32_t>(pick(3)),
                                          {static_cast<float>(pick(40)) - 20, static_cast<float>(pick(40)) - 20});
            break;
        case 3:
            if (CLine2* line = anyOf(wiresHere()))
                window.presenter->onContextMenuLine(line->handle, -1, 4 + static_cast<std::int32_t>(pick(4)));
            break;
        case 4:
            if (CLine2* line = anyOf(wiresHere()); line != nullptr && !line->nodes.empty())
                presenter()->DragNode(line->handle, static_cast<std::int32_t>(pick(static_cast<std::uint32_t>(line->nodes.size()))),
                                      somewhere());
            break;
        case 5:
            // The container menu's lock, twice as often on a locked one: a locked view takes no edits.
            if (CContainer* c = here(); c != nullptr && (!c->EditEnabled() || pick(2) == 0))
                c->OnMenuCommand(window.viewType, 34924, PointL{-1, -1});
            break;
        default:
            // Un-Containerize from a container module's menu.
            for (CUG* module : modulesHere())
                if (auto* c = dynamic_cast<CContainer*>(module); c != nullptr && pick(2) == 0) {
                    c->OnMenuCommand(kStructure, 32803, PointL{0, 0});
                    break;
                }
            break;
        }
        return {};
    }
    Recorded insertContainer() {
        if (presenter() == nullptr)
            return {};
        return Recorded::oneIf(presenter()->AddModule(L"Container", somewhere()) >= 0, L"Insert Module");
    }
    Recorded insertNode() {
        CLine2* line = anyOf(wiresHere());
        if (presenter() == nullptr || line == nullptr)
            return {};
        presenter()->InsertNode(line->handle, static_cast<std::int32_t>(1 + pick(3)), somewhere());
        return Recorded::one(L"Insert Node");
    }
    Recorded undo() {
        const bool can = history().CanUndo();
        history().Undo();
        return Recorded::move(can ? -1 : 0);
    }
    Recorded redo() {
        const bool can = history().CanRedo();
        history().Redo();
        return Recorded::move(can ? 1 : 0);
    }
    Recorded save() {
        if (doc() == nullptr)
            return {};
        savedFile = pathText(HomeSandbox::root / "songs" / "Monkey.morvalent");
        std::filesystem::create_directories(HomeSandbox::root / "songs");
        doc()->OnSaveDocument(savedFile.c_str());
        return Recorded::fresh();
    }
    Recorded reopen() {
        if (savedFile.empty())
            return {};
        app->OpenDocumentFile(savedFile.c_str());
        return Recorded::fresh();
    }
    Recorded exportDesign() {
        if (doc() != nullptr)
            ExportAsPlugin(doc(), 6, L"");
        return {};
    }
    Recorded newDesign() {
        app->OnFileNew2();
        return Recorded::fresh();
    }

    Recorded step(std::uint32_t kind) {
        switch (kind) {
        case 0:
        case 1:
        case 2: return insertModule();
        case 3:
        case 4: return select();
        case 5: return command(MV2::PresenterCommand::Delete);
        case 6: return command(MV2::PresenterCommand::Cut);
        case 7: return command(MV2::PresenterCommand::Copy);
        case 8: return command(MV2::PresenterCommand::Paste);
        case 9:
        case 10: return wire();
        case 11: return unwire();
        case 12: return move();
        case 13: return command(MV2::PresenterCommand::Containerize);
        case 14: return openContainer();
        case 15: return closeAndShowRoot();
        case 16:
        case 17:
        case 18: return commitProperty();
        case 19:
        case 20: return undo();
        case 21: return redo();
        case 22: return save();
        case 23: return reopen();
        case 24: return exportDesign();
        case 25:
        case 26: return insertContainer();
        case 27:
        case 28:
        case 29: return unrecorded();
        case 30: return insertNode();
        case 31:
        case 32: return undo();
        default: return newDesign();
        }
    }
    static constexpr std::uint32_t kKinds = 34;
    static const char* kindName(std::uint32_t kind) {
        static const char* const names[kKinds] = {
            "insert", "insert", "insert", "select", "select", "delete", "cut", "copy", "paste",
            "wire", "wire", "unwire", "move", "containerise", "open view", "close view", "property",
            "property", "property", "undo", "undo", "redo", "save", "reopen", "export", "container",
            "container", "unrecorded", "unrecorded", "unrecorded", "insert node", "undo", "undo", "new"};
        return kind < kKinds ? names[kind] : "?";
    }

    // ---- the checks ---------------------------------------------------------------------

    bool registered(const CDocOb* object) {
        return doc() != nullptr && object->handle >= 0 &&
               doc()->handleOwner()->HandleToObjectWithNull(object->handle) == object;
    }
    void checkContainer(CContainer* container, std::string& faults) {
        for (CDocOb* child : container->childList()) {
            if (auto* line = dynamic_cast<CLine2*>(child)) {
                if (line->from == nullptr || line->to == nullptr)
                    faults += "a wire without both ends; ";
                else if (!registered(line->from->UG()) || !registered(line->to->UG()))
                    faults += "a wire to a module that is gone; ";
            }
            if (auto* inner = dynamic_cast<CContainer*>(child))
                checkContainer(inner, faults);
        }
    }
    static std::string infoOf(MV2::IViewChild* child) {
        auto* module = dynamic_cast<MV2::ModuleView*>(child);
        if (module == nullptr || module->moduleInfo == nullptr)
            return "no description";
        return std::string(module->moduleInfo->id.begin(), module->moduleInfo->id.end());
    }
    CDocOb* inTree(CContainer* c, std::int32_t handle) {
        for (CDocOb* child : c->childList()) {
            if (child->handle == handle)
                return child;
            if (auto* inner = dynamic_cast<CContainer*>(child))
                if (CDocOb* found = inTree(inner, handle))
                    return found;
        }
        return nullptr;
    }
    /// Where the object of a handle the registry no longer knows still is, for the failure message.
    std::string describe(std::int32_t handle) {
        CDocOb* found = doc() && doc()->root() ? inTree(doc()->root(), handle) : nullptr;
        if (found == nullptr)
            return " (in no container)";
        const std::wstring id = found->moduleType ? found->moduleType->id : L"?";
        return " (a " + std::string(id.begin(), id.end()) + " still in a container" +
               (found->parent == window.shown ? ", the shown one)" : ")");
    }
    std::string faults() {
        std::string found;
        if (doc() != nullptr && doc()->root() != nullptr)
            checkContainer(doc()->root(), found);
        if (window.view != nullptr) {
            if (window.shown == nullptr || !registered(window.shown))
                found += "a canvas on a container that is gone; ";
            // The panel's background ("ignoremouse", and of a kind this database may lack) is made for
            // the view alone and belongs to no document object.
            std::vector<std::int32_t> backgrounds;
            for (const auto& child : window.view->children())
                if (auto* module = dynamic_cast<MV2::ModuleView*>(child.get()); module != nullptr &&
                    window.viewType == kPanel && (module->ignoreMouse || module->moduleInfo == nullptr))
                    backgrounds.push_back(module->getModuleHandle());
            for (const auto& child : window.view->children()) {
                const std::int32_t handle = child->getModuleHandle();
                if (std::find(backgrounds.begin(), backgrounds.end(), handle) != backgrounds.end())
                    continue;
                if (handle < 0 || (doc() != nullptr && doc()->handleOwner()->HandleToObjectWithNull(handle) != nullptr))
                    continue;
                const auto& childView = *child;
                found += std::string("a view (") + typeid(childView).name() + " " + infoOf(child.get()) + ") of module " +
                         std::to_string(handle) + " that is gone, in view type " + std::to_string(window.viewType) +
                         describe(handle) + "; ";
            }
        }
        if (CDocOb* shown = panel->model.currentObject(); shown != nullptr && !registered(shown))
            found += "the properties of an object that is gone; ";
        return found;
    }
    std::string historyFault(const Recorded& recorded, std::size_t sizeBefore, std::size_t positionBefore) {
        const auto& entries = history().history();
        const std::size_t position = position_();
        bool kept = false;
        switch (recorded.kind) {
        case Recorded::Kind::Nothing: kept = entries.size() == sizeBefore && position == positionBefore; break;
        case Recorded::Kind::Fresh:
            kept = entries.size() == 1 && position == 0 && entries[0]->description == L"Loaded Document";
            break;
        case Recorded::Kind::Moves:
            kept = entries.size() == sizeBefore &&
                   position == static_cast<std::size_t>(static_cast<long>(positionBefore) + recorded.moves);
            break;
        case Recorded::Kind::One: {
            // The new entry drops what could be redone; past the kept length the oldest entries go too.
            const std::wstring& made = entries.empty() ? std::wstring() : entries.back()->description;
            const bool named = recorded.entry == kPanelStep
                                   ? made == L"Rename" || made == L"Set Value" || made == L"Set Layout"
                                   : made == recorded.entry;
            const bool newest = !entries.empty() && position + 1 == entries.size() && named;
            const bool trimmed = positionBefore + 2 > CommandMgr::kKeptEntries;
            kept = newest && (trimmed ? entries.size() <= positionBefore + 2 : entries.size() == positionBefore + 2);
            break;
        }
        }
        if (kept)
            return "";
        std::string what = "history, expected ";
        switch (recorded.kind) {
        case Recorded::Kind::Nothing: what += "no change"; break;
        case Recorded::Kind::Fresh: what += "a fresh start"; break;
        case Recorded::Kind::Moves: what += "a move by " + std::to_string(recorded.moves); break;
        case Recorded::Kind::One: what += "\"" + std::string(recorded.entry.begin(), recorded.entry.end()) + "\""; break;
        }
        what += ": ";
        what += std::to_string(sizeBefore) + "/" + std::to_string(positionBefore) + " -> " +
                std::to_string(entries.size()) + "/" + std::to_string(position);
        for (const auto& e : entries)
            what += " \"" + std::string(e->description.begin(), e->description.end()) + "\"";
        return what + "; ";
    }
    std::size_t position_() {
        const auto& entries = history().history();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].get() == history().current())
                return i;
        return 0;
    }

    // ---- the content check ---------------------------------------------------------------

    /// The project form as the person keeps it, without the view state.
    std::string content() {
        if (doc() == nullptr || doc()->root() == nullptr)
            return {};
        tinyxml2::XMLDocument xml;
        doc()->Snapshot(xml);
        dropViewState(xml.RootElement());
        tinyxml2::XMLPrinter printer(nullptr, true);
        xml.Print(&printer);
        return printer.CStr();
    }
    /// The texts before and after each entry still in the history.
    struct Texts {
        std::string before;
        std::string after;
    };
    std::string contentFault(const Recorded& recorded, const std::string& before, const Checkpoint* undone,
                             const Checkpoint* redone) {
        const auto& entries = history().history();
        for (auto it = stepTexts.begin(); it != stepTexts.end();)
            it = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.get() == it->first; })
                     ? std::next(it)
                     : stepTexts.erase(it);
        const std::string now = content();
        std::string fault;
        const auto differs = [&](const std::string& expected) {
            const std::string found = withoutCanvasPlaces(now, expected, now);
            const std::string wanted = withoutCanvasPlaces(expected, expected, now);
            return found == wanted ? std::string() : whereTheyDiffer(wanted, found);
        };
        if (recorded.kind == Recorded::Kind::Moves && recorded.moves < 0 && stepTexts.count(undone) != 0)
            if (const std::string d = differs(stepTexts[undone].before); !d.empty())
                fault = "after Undo of \"" + narrow(undone->description) +
                        "\" the document is not what it was before it: " + d + "; ";
        if (recorded.kind == Recorded::Kind::Moves && recorded.moves > 0 && stepTexts.count(redone) != 0)
            if (const std::string d = differs(stepTexts[redone].after); !d.empty())
                fault = "after Redo of \"" + narrow(redone->description) +
                        "\" the document is not what it was after it: " + d + "; ";
        if (recorded.kind == Recorded::Kind::One && !entries.empty())
            stepTexts[entries.back().get()] = {before, now};
        if (recorded.kind == Recorded::Kind::Fresh && !entries.empty())
            stepTexts[entries.front().get()] = {{}, now};
        return fault;
    }
    static std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
    /// After a failure: into the folder, the design now and, for each entry of the history, the
    /// texts the run kept and the states the history keeps.
    void dump(const std::string& folder) {
        std::ofstream(folder + "/found.xml") << content();
        int n = 0;
        for (const auto& entry : history().history()) {
            const std::string name = folder + "/" + std::to_string(n++) + " " + narrow(entry->description);
            if (stepTexts.count(entry.get()) != 0) {
                std::ofstream(name + ".before.xml") << stepTexts[entry.get()].before;
                std::ofstream(name + ".after.xml") << stepTexts[entry.get()].after;
            }
            if (entry->before)
                std::ofstream(name + ".kept-before.xml") << entry->before->text();
            if (auto* full = dynamic_cast<CheckpointFullSerialise*>(entry.get()); full && full->snapshot)
                std::ofstream(name + ".kept-after.xml") << full->snapshot->text();
        }
    }
    const Checkpoint* entryAt(std::size_t index) {
        const auto& entries = history().history();
        return index < entries.size() ? entries[index].get() : nullptr;
    }

    void settle(bool whole) {
        window.arrangeShown();
        TimerManager::Instance().Pump(100);
        app->serviceQueues();
        if (window.view != nullptr)
            window.paint(window.view, window.host, kCanvasScale, whole || std::exchange(window.opened, false));
        window.host.invalidated.clear();
        window.paint(panel, window.panelHost, kPanelScale, whole);
    }

    std::mt19937 random;
    std::unique_ptr<MorvalentApp> app;
    MonkeyWindow window;
    PropertiesBrowser* panel = nullptr;
    std::vector<std::wstring> moduleIds;
    std::wstring savedFile;
    std::map<const Checkpoint*, Texts> stepTexts;
    std::string detail;
    static inline const std::wstring kPanelStep = L"a panel step";
    std::stringstream quiet;
    std::streambuf* savedOut = nullptr;
};

}  // namespace

TEST_F(EditingMonkey, RandomEditsKeepTheDocumentTheViewsAndTheHistoryWholeAndUndoGivesBackWhatWasThere) {
    const std::uint32_t seed = environmentNumber("MONKEY_SEED", 20261216);
    const std::uint32_t steps = environmentNumber("MONKEY_STEPS", 5000);
    random.seed(seed);
    ASSERT_FALSE(moduleIds.empty());
    ASSERT_NE(window.view, nullptr) << "a new design opens its structure view";
    settle(true);
    stepTexts[history().current()] = {{}, content()};

    std::vector<std::uint32_t> counts(kKinds, 0);
    std::vector<std::string> recent;
    for (std::uint32_t i = 0; i < steps; ++i) {
        const std::uint32_t kind = pick(kKinds);
        const std::size_t sizeBefore = history().history().size();
        const std::size_t positionBefore = position_();
        const Checkpoint* undone = history().CanUndo() ? history().current() : nullptr;
        const Checkpoint* redone = history().CanRedo() ? entryAt(positionBefore + 1) : nullptr;
        const std::string before = content();
        quiet.str({});
        const Recorded recorded = step(kind);
        ++counts[kind];
        settle(i % kWholeRepaintEvery == 0);
        const std::string fault = faults() + historyFault(recorded, sizeBefore, positionBefore) +
                                  contentFault(recorded, before, undone, redone);
        recent.push_back(std::string(kindName(kind)) + detail);
        detail.clear();
        if (!fault.empty() && std::getenv("MONKEY_DUMP") != nullptr)
            dump(std::getenv("MONKEY_DUMP"));
        if (recent.size() > 12)
            recent.erase(recent.begin());
        std::string earlier;
        for (const std::string& r : recent)
            earlier += r + ", ";
        ASSERT_EQ(fault, "") << "seed " << seed << ", step " << i << " (" << kindName(kind) << "), after " << earlier
                             << "shown " << (window.shown ? window.shown->handle : -1) << " type " << window.viewType << " root "
                             << (doc() && doc()->root() ? doc()->root()->handle : -1);
    }
    std::string summary;
    for (std::uint32_t k = 0; k < kKinds; ++k)
        summary += std::string(kindName(k)) + " " + std::to_string(counts[k]) + ", ";
    std::cerr << "monkey seed " << seed << ": " << steps << " steps clean (" << summary << ")\n";
}

