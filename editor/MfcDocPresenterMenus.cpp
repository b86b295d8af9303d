// The right-click menus of a view window and the edit commands of its presenter.
// A menu is shown asynchronously and may outlive the objects it was built for:
// its callbacks keep handles and find everything again when an item is chosen.

#include "editor/ContextMenuHelper.h"
#include "editor/MfcDocPresenter.h"

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/CommandMgr.h"
#include "document/MorvalentDoc.h"
#include "document/SuspendDSP.h"
#include "editor/PresenterLookups.h"
#include "editor/ViewBase.h"
#include "foundation/conversion.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

#include <filesystem>
#include <vector>

namespace MV2 {
namespace {

constexpr std::int32_t kGreyed = ContextMenuHelper::kGreyed;
constexpr std::int32_t kTicked = ContextMenuHelper::kTicked;
constexpr std::int32_t kSeparator = ContextMenuHelper::kSeparator;
constexpr std::int32_t kSubMenuBegin = ContextMenuHelper::kSubMenuBegin;
constexpr std::int32_t kSubMenuEnd = ContextMenuHelper::kSubMenuEnd;

// Module and container command ids.
constexpr std::int32_t kLoadIntoContainer = 32789;
constexpr std::int32_t kContain = 32795;
constexpr std::int32_t kUnContain = 32803;
constexpr std::int32_t kToPrefab = 34908;
constexpr std::int32_t kConnectDialog = 34913;
constexpr std::int32_t kOpenPanel = 34917;
constexpr std::int32_t kDebug = 34920;
constexpr std::int32_t kHelp = 34921;
constexpr std::int32_t kAbout = 34923;
constexpr std::int32_t kToggleLock = 34924;
constexpr std::int32_t kReplace = 34925;
constexpr std::int32_t kCodeSkeleton = 35056;
constexpr std::int32_t kOpenStructure = 35061;
constexpr std::int32_t kParameters = 35062;
constexpr std::int32_t kDontExport = 35063;
constexpr std::int32_t kDeleteKeepWires = 35064;
constexpr std::int32_t kLocate = 35065;
constexpr std::int32_t kDontExportJuce = 35066;
constexpr unsigned kPaste = 57637;

// Skin menu ids: 100 + the skin's list index, for the first 300 skins.
constexpr std::int32_t kProjectSkin = 97;
constexpr std::int32_t kGlobalSkins = 98;
// The list index 5 gives id 105, and onSkinMenu subtracts 100 to get back to 5.
constexpr std::int32_t kFirstSkin = 100;
// The last accepted id, which is list index 299.
constexpr std::int32_t kLastSkin = 399;

// Used by the undo and redo functions, which may run when this presenter no longer exists and so
// cannot call its DirtyView.
void notifyWireMoved(CLine2* wire) {
    if (wire->parent != nullptr)
        wire->parent->NotifyAllViews2(DocNotify::Moved, wire);
}

std::int32_t flagIf(bool condition, std::int32_t flag) { return condition ? flag : 0; }

}  // namespace

// Wraps an action so that it runs only while this presenter exists. The callback holds a weak
// reference to the anchor and never captures this, so an item chosen after the view has closed
// does nothing.
std::function<void()> MfcDocPresenter::whileAlive(std::function<void(MfcDocPresenter&)> action) {
    std::weak_ptr<MfcDocPresenter*> anchor = menuAnchor_;
    return [anchor, action = std::move(action)] {
        // The anchor holds a pointer to the presenter, hence the double dereference.
        if (const std::shared_ptr<MfcDocPresenter*> self = anchor.lock())
            action(**self);
    };
}

// Records a step without undo and redo functions, so it belongs after a BeginFullEdit made before
// the change. It does nothing without a history.
void MfcDocPresenter::recordCheckpoint(const wchar_t* description) {
    if (CommandMgr* history = historyOf(container_))
        history->DoCheckpoint(description);
}

void MfcDocPresenter::cutSelection() {
    // The copy comes first: if it fails, nothing is deleted, so the user cannot lose objects that
    // never reached the clipboard.
    if (container_ == nullptr || !container_->OnEditCopy())
        return;
    // Must begin before the deletion, as the step needs the document in its earlier state.
    if (CommandMgr* history = historyOf(container_))
        history->BeginFullEdit();
    bool deleted = false;
    {
        // The container's own Delete would record a step of its own before ours.
        SuspendDSP guard(container_->Application());
        deleted = container_->DeleteSelection();
    }
    // A deletion that removed nothing leaves no empty step in the history.
    if (deleted)
        recordCheckpoint(L"Cut");
}

// Looks the target up again by handle and passes the command on as if it came from the structure
// view, whichever view the menu was opened in. A handle that is gone is ignored.
void MfcDocPresenter::DoModuleCommand(std::int32_t id, std::int32_t moduleHandle) {
    if (CDocOb* object = find<CDocOb>(container_ != nullptr ? container_->Document() : nullptr, moduleHandle))
        object->OnMenuCommand(kStructureView, static_cast<unsigned>(id), PointL{0, 0});
}

// Builds one of two menus. A wire gets a short list of its own and nothing else; any other handle
// gets the edit commands, followed by items for the panel, the background of the structure, or the
// clicked module.
void MfcDocPresenter::populateContextMenu(vorn::api::IContextItemSink* sink, vorn::drawing::Point point,
                                          std::int32_t handle, std::int32_t nodeIndex) {
    if (sink == nullptr || container_ == nullptr)
        return;
    CMorvalentDocBase* document = container_->Document();
    ContextMenuHelper menu(sink);

    // A negative handle means the background. A handle that is not a wire's falls through to the
    // general menu.
    if (auto* wire = handle >= 0 ? find<CLine2>(document, handle) : nullptr) {
        const std::int32_t wireHandle = wire->handle;
        std::weak_ptr<MfcDocPresenter*> anchor = menuAnchor_;
        // Items added with only an id report here. The wire is remembered by handle and the node
        // by its index, and both are checked again in onContextMenuLine when the choice arrives.
        menu.setDefaultCallback([anchor, wireHandle, nodeIndex](std::int32_t id) {
            if (const std::shared_ptr<MfcDocPresenter*> self = anchor.lock())
                (*self)->onContextMenuLine(wireHandle, nodeIndex, id);
        });
        // A negative index means the click hit the wire between its nodes, so there is no node to
        // delete.
        if (nodeIndex >= 0)
            menu.addItem("Delete Node", 1);
        menu.addItem("Straighten Line", 2);
        menu.addItem("Delete Line", 3);
        // The ids differ from the stored line types: id 7 sets type 1, id 4 sets type 0 and id 5
        // sets type 2. The ticks test the stored type, so both sides must stay in step with
        // onContextMenuLine.
        menu.addItem("Default", 7, flagIf(wire->lineType == 1, kTicked));
        menu.addItem("Curvey", 4, flagIf(wire->lineType == 0, kTicked));
        menu.addItem("Straight", 5, flagIf(wire->lineType == 2, kTicked));
        return;
    }

    std::weak_ptr<MfcDocPresenter*> anchor = menuAnchor_;
    menu.setDefaultCallback([anchor](std::int32_t id) {
        if (const std::shared_ptr<MfcDocPresenter*> self = anchor.lock())
            (*self)->onContextMenu(id);
    });
    // The lock only restricts the panel view; in other views these edit items stay enabled.
    const bool lockedPanel = viewType_ == kPanelView && !container_->EditEnabled();
    const std::int32_t editFlags = flagIf(lockedPanel, kGreyed);
    CUG* module = handle >= 0 ? find<CUG>(document, handle) : nullptr;
    // The click position is captured by value, so a paste lands where the menu was opened, not
    // where the mouse is when the item is chosen.
    const PointL at{static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y)};

    menu.addItem("Cut", whileAlive([](MfcDocPresenter& p) { p.cutSelection(); }), editFlags);
    menu.addItem("Copy", whileAlive([](MfcDocPresenter& p) {
                     if (p.container_ != nullptr)
                         p.container_->OnEditCopy();
                 }),
                 editFlags);
    menu.addItem("Paste", whileAlive([at](MfcDocPresenter& p) {
                     if (p.container_ == nullptr)
                         return;
                     // The full edit has to begin before the paste changes the document, and the
                     // checkpoint after it closes the step.
                     if (CommandMgr* history = historyOf(p.container_))
                         history->BeginFullEdit();
                     p.container_->OnEditPaste(at, p.viewType_, nullptr);
                     // The container's paste records nothing itself.
                     p.recordCheckpoint(L"Paste");
                 }),
                 editFlags);
    // Unlike Cut and Paste, this opens no edit here, because the container's Delete records its
    // own step. A second one would make the user undo twice.
    menu.addItem("Delete", whileAlive([](MfcDocPresenter& p) {
                     if (p.container_ != nullptr)
                         p.container_->OnEditDelete();
                 }),
                 editFlags);
    if (module != nullptr) {
        const std::int32_t moduleHandle = module->handle;
        menu.addItem("Delete (keep wires)", whileAlive([moduleHandle](MfcDocPresenter& p) {
            p.DoModuleCommand(kDeleteKeepWires, moduleHandle);
        }));
    }
    menu.addMark(kSeparator);
    menu.addMark(kSubMenuBegin, "&Arrange");
    menu.addItem("Move to Front", whileAlive([](MfcDocPresenter& p) {
                     if (p.container_ != nullptr)
                         p.container_->OnEditMoveFront();
                 }),
                 editFlags);
    menu.addItem("Move to Back", whileAlive([](MfcDocPresenter& p) {
                     if (p.container_ != nullptr)
                         p.container_->OnEditMoveBack();
                 }),
                 editFlags);
    menu.addMark(kSubMenuEnd);

    // The panel items come first because they apply to any click on a panel, on a module or not.
    // Only outside the panel does it matter whether the background or a module was hit.
    if (viewType_ == kPanelView) {
        addPanelItems(menu);
    } else if (handle < 0) {
        // A click on the background acts on the container being shown, so its own handle is the
        // target.
        const std::int32_t ownHandle = container_->handle;
        menu.addMark(kSeparator);
        menu.addItem("Panel Edit...",
                     whileAlive([ownHandle](MfcDocPresenter& p) { p.DoModuleCommand(kOpenPanel, ownHandle); }));
        // Greyed for the outermost container, which has no parent to go to.
        menu.addItem("Goto Parent...",
                     whileAlive([ownHandle](MfcDocPresenter& p) { p.DoModuleCommand(kLocate, ownHandle); }),
                     flagIf(container_->parent == nullptr, kGreyed));
    } else if (module != nullptr) {
        addModuleItems(menu, module);
    }
}

// Adds the skin list, the lock and the way back to the structure. It reads container_ directly, so
// it relies on populateContextMenu having checked it.
void MfcDocPresenter::addPanelItems(ContextMenuHelper& menu) {
    const bool locked = !container_->EditEnabled();
    std::weak_ptr<MfcDocPresenter*> anchor = menuAnchor_;
    // Replaces the general menu's callback, so from here on items with only an id go to
    // onSkinMenu.
    menu.setDefaultCallback([anchor](std::int32_t id) {
        if (const std::shared_ptr<MfcDocPresenter*> self = anchor.lock())
            (*self)->onSkinMenu(id);
    });
    menu.addMark(kSubMenuBegin, "&Skin");
    SkinMgr* skins = SkinMgr::Instance();
    SkinInfo* current = container_->getSkin();
    for (std::int32_t index = 0; index < skins->skinCount(); ++index) {
        SkinInfo* skin = skins->getSkin(index);
        // Skipped entries still use up an index, so the ids of the others keep matching the
        // positions in the skin list.
        if (skin == nullptr || skin->name() == L"global" || skin->name() == L"_fallback")
            continue;
        // The current skin is ticked even on a locked panel; the other skins are greyed there, so
        // it cannot be changed.
        const std::int32_t flags = skin == current ? kTicked : flagIf(locked, kGreyed);
        menu.addItem(WStringToUtf8(skin->name()).c_str(), kFirstSkin + index, flags);
    }
    menu.addMark(kSeparator);
    menu.addItem("Open Global Skins...", kGlobalSkins);
    // With the error code passed in, a folder that cannot be examined counts as absent instead of
    // throwing while the menu is being built.
    std::error_code error;
    const std::filesystem::path projectSkin = VornResourceManager::Instance()->projectSkinFolder();
    if (!projectSkin.empty() && std::filesystem::is_directory(projectSkin, error))
        menu.addItem("Open Project Skin...", kProjectSkin);
    menu.addMark(kSubMenuEnd);

    // Not greyed on a locked panel, since this is the item that unlocks it again.
    menu.addItem("Locked", whileAlive([](MfcDocPresenter& p) {
                     if (p.container_ != nullptr)
                         p.container_->OnMenuCommand(p.viewType_, kToggleLock, PointL{-1, -1});
                 }),
                 flagIf(locked, kTicked));
    menu.addMark(kSeparator);
    menu.addItem("Goto Structure...", whileAlive([](MfcDocPresenter& p) {
        if (p.container_ != nullptr)
            p.container_->OnMenuCommand(p.viewType_, kOpenStructure, PointL{-1, -1});
    }));
}

// Fills the menu for a clicked module outside the panel view. Entries that only make sense for a
// container are added when the module is one.
void MfcDocPresenter::addModuleItems(ContextMenuHelper& menu, CUG* module) {
    const std::int32_t moduleHandle = module->handle;
    const std::int32_t ownHandle = container_->handle;
    // Binds a command id to the clicked module's handle. The captured this is used only while the
    // menu is being built; the callback it returns holds just the two numbers and the weak anchor.
    auto command = [this, moduleHandle](std::int32_t id) {
        return whileAlive([id, moduleHandle](MfcDocPresenter& p) { p.DoModuleCommand(id, moduleHandle); });
    };
    // Null for a plain module, which then gets no panel, structure, lock or un-containerize items.
    auto* inner = dynamic_cast<CContainer*>(module);
    if (inner != nullptr) {
        menu.addMark(kSeparator);
        menu.addItem("Pa&nel Edit...", command(kOpenPanel));
        menu.addItem("&Structure...", command(kOpenStructure));
        menu.addMark(kSeparator);
    }
    menu.addMark(kSubMenuBegin, "More");
    // Views other than the structure get only Help and About in this submenu.
    if (viewType_ == kStructureView) {
        menu.addItem("D&ebug", command(kDebug));
        menu.addItem("Mute", whileAlive([moduleHandle](MfcDocPresenter& p) { p.toggleMute(moduleHandle); }),
                     flagIf(module->GetMute(), kTicked));
        if (inner != nullptr)
            menu.addItem("Panel Locked", command(kToggleLock), flagIf(!inner->EditEnabled(), kTicked));
        // Sent to the container being shown, not to the clicked module, because the selection to
        // be wrapped belongs to that container.
        menu.addItem("Containerize Selection",
                     whileAlive([ownHandle](MfcDocPresenter& p) { p.DoModuleCommand(kContain, ownHandle); }));
        if (inner != nullptr)
            menu.addItem("Un-Containerize", command(kUnContain));
        menu.addItem("Parameters...", command(kParameters));
        menu.addItem("Selection to Prefab", command(kToPrefab));
        menu.addItem("Replace...", command(kReplace));
        menu.addItem("Connect...", command(kConnectDialog));
        menu.addItem("Goto Parent Container", command(kLocate), flagIf(module->parent == nullptr, kGreyed));
        menu.addItem("Build Code Skeleton...", command(kCodeSkeleton));
        menu.addItem("Don't Export", command(kDontExport), flagIf(module->excludeFromVst, kTicked));
        menu.addItem("Don't Export JUCE", command(kDontExportJuce), flagIf(module->excludeFromJUCE, kTicked));
    }
    menu.addItem("Help...", command(kHelp));
    menu.addItem("About...", command(kAbout));
    menu.addMark(kSubMenuEnd);
}

// Mutes or unmutes the whole selection to one common state, the opposite of the clicked module's.
// If the clicked one sounds and another selected one is muted, both end up muted rather than
// swapping states.
void MfcDocPresenter::toggleMute(std::int32_t moduleHandle) {
    if (container_ == nullptr)
        return;
    CUG* clicked = find<CUG>(container_->Document(), moduleHandle);
    if (clicked == nullptr)
        return;
    const bool muted = !clicked->GetMute();
    std::list<CDocOb*> selection;
    container_->GetSelection(selection);
    bool clickedAmong = false;
    for (CDocOb* object : selection) {
        // The selection can also hold objects that are not modules, such as wires; they have no
        // mute state and are passed over.
        if (auto* selected = dynamic_cast<CUG*>(object)) {
            selected->SetMute(muted);
            clickedAmong = clickedAmong || selected == clicked;
        }
    }
    // A clicked module outside the selection is still changed, along with the selected ones.
    if (!clickedAmong)
        clicked->SetMute(muted);
}

// Receives the ids of the skin submenu: the two folder commands are dealt with first, and the rest
// is taken as a position in the skin list.
void MfcDocPresenter::onSkinMenu(std::int32_t id) {
    if (container_ == nullptr)
        return;
    SkinMgr* skins = SkinMgr::Instance();
    if (id == kGlobalSkins) {
        skins->EditSkin(container_->getSkin());
        return;
    }
    if (id == kProjectSkin) {
        // Where the project's own skin would be; nothing is opened.
        (void)VornResourceManager::Instance()->projectSkinFolder();
        return;
    }
    // Keeps the subtraction below from producing a negative index, and ignores ids outside the
    // skin range.
    if (id < kFirstSkin || id > kLastSkin)
        return;
    SkinInfo* skin = skins->getSkin(id - kFirstSkin);
    // The list is read again when the choice is made, so the position may no longer hold a skin.
    if (skin == nullptr)
        return;
    container_->SetModifiedFlag();
    // The project file stores the name, so it follows the choice.
    container_->skinName = skin->name();
    container_->setSkin(skin);
    // The view is refreshed last, once the container has both the new name and the new skin.
    RefreshView();
}

// The items of the general menu carry callbacks of their own, so an id arriving here needs no
// action.
std::int32_t MfcDocPresenter::onContextMenu(std::int32_t) { return 0; }

// Carries out a choice from a wire's menu. Node deletion and straightening record small steps with
// functions of their own, while deleting the wire records a full one.
void MfcDocPresenter::onContextMenuLine(std::int32_t wireHandle, std::int32_t nodeIndex, std::int32_t id) {
    if (container_ == nullptr)
        return;
    CMorvalentDocBase* document = container_->Document();
    CLine2* wire = find<CLine2>(document, wireHandle);
    if (wire == nullptr)
        return;
    CommandMgr* history = historyOf(container_);

    switch (id) {
    case 1: {
        // The node index dates from when the menu opened, and the wire may have lost nodes since,
        // so it is checked against the present list.
        if (nodeIndex < 0 || static_cast<std::size_t>(nodeIndex) >= wire->nodes.size())
            return;
        // The wire counts nodes from 1, so index 0 is deleted, and on undo inserted again, as
        // number 1.
        const int number = nodeIndex + 1;
        // Read before the deletion, since the undo needs the point to put the node back.
        const PointL position = wire->nodes[static_cast<std::size_t>(nodeIndex)];
        if (history != nullptr)
            history->BeginFastEdit();
        wire->DeleteNode(number);
        DirtyView();
        if (history != nullptr)
            history->DoCheckpoint(
                L"Delete Node",
                [wireHandle, number, position](CMorvalentDocBase* doc) {
                    if (CLine2* w = find<CLine2>(doc, wireHandle)) {
                        w->InsertNode(number, position.x, position.y);
                        notifyWireMoved(w);
                    }
                },
                [wireHandle, number](CMorvalentDocBase* doc) {
                    if (CLine2* w = find<CLine2>(doc, wireHandle)) {
                        w->DeleteNode(number);
                        notifyWireMoved(w);
                    }
                });
        break;
    }
    case 2: {
        // The whole node list is copied before straightening, because the undo cannot work the old
        // points out from the straightened wire.
        const std::vector<PointL> nodes = wire->nodes;
        if (history != nullptr)
            history->BeginFastEdit();
        wire->Straighten();
        DirtyView();
        if (history != nullptr)
            history->DoCheckpoint(
                L"Straighten Line",
                [wireHandle, nodes](CMorvalentDocBase* doc) {
                    if (CLine2* w = find<CLine2>(doc, wireHandle)) {
                        // Writing the list directly bypasses the wire's own editing methods, so
                        // the undo must mark the document modified and notify the views itself.
                        w->nodes = nodes;
                        w->SetModifiedFlag();
                        notifyWireMoved(w);
                    }
                },
                [wireHandle](CMorvalentDocBase* doc) {
                    if (CLine2* w = find<CLine2>(doc, wireHandle)) {
                        w->Straighten();
                        notifyWireMoved(w);
                    }
                });
        break;
    }
    case 3: {
        // Deleting a wire uses a full edit with no functions, so nothing here has to know how to
        // rebuild it.
        if (history != nullptr)
            history->BeginFullEdit();
        {
            // The inner block ends the suspension before the checkpoint is recorded.
            SuspendDSP guard(document->application());
            wire->OnDelete();
        }
        // The wire's deletion records nothing itself.
        if (history != nullptr)
            history->DoCheckpoint(L"Delete");
        break;
    }
    case 4:
    case 5:
    case 6:
    case 7:
        if (id != 6) {
            // Maps 4 to type 0, 5 to type 2 and 7 to type 1, the reverse of the ticks in the menu.
            // Id 6 changes nothing and only redraws.
            wire->lineType = id == 4 ? 0 : id == 5 ? 2 : 1;
            wire->SetModifiedFlag();
        }
        DirtyView();
        break;
    default: break;
    }
}

// Runs a command from the canvas. It returns 1 in general, also for unknown values, and -1 when
// there is no container or when OpenStructure is given a handle that is not a container's.
std::int32_t MfcDocPresenter::OnCommand(PresenterCommand command, std::int32_t handle) {
    const auto value = static_cast<std::int32_t>(command);
    if (value < 0 || value > 19)
        return 1;
    // Redrawing and unloading do not need a container, so they are handled before the check that
    // would turn them away.
    switch (command) {
    case PresenterCommand::Dirty: DirtyView(); return 1;
    case PresenterCommand::Unload: UnloadView(); return 1;
    default: break;
    }
    if (container_ == nullptr)
        return -1;
    CMorvalentDocBase* document = container_->Document();
    CommandMgr* history = historyOf(container_);

    switch (command) {
    case PresenterCommand::Delete:
        // A negative handle deletes the selection through the container, which records its own
        // step. A single object is deleted directly, so the edit and its checkpoint are made here.
        if (handle < 0) {
            container_->OnEditDelete();
        } else if (CDocOb* object = find<CDocOb>(document, handle)) {
            if (history != nullptr)
                history->BeginFullEdit();
            {
                // A deleted module must leave the engine graph too.
                SuspendDSP guard(document->application());
                object->OnDelete();
            }
            recordCheckpoint(L"Delete");
        }
        break;
    case PresenterCommand::SelectAll: container_->OnEditSelectAll(); break;
    case PresenterCommand::Undo:
        if (history != nullptr)
            history->Undo();
        break;
    case PresenterCommand::Redo:
        if (history != nullptr)
            history->Redo();
        break;
    case PresenterCommand::Cut: cutSelection(); break;
    case PresenterCommand::Paste:
        // The paste goes through the history when there is one, so that it becomes an undo step;
        // without one the container gets the same command directly. The position -1, -1 is used
        // because no click point comes with this command.
        if (history != nullptr)
            history->OnMenuCommand(container_, viewType_, -1, -1, kPaste, L"Paste");
        else
            container_->OnMenuCommand(viewType_, kPaste, PointL{-1, -1});
        break;
    case PresenterCommand::Copy: container_->OnEditCopy(); break;
    case PresenterCommand::BringToFront: container_->OnEditMoveFront(); break;
    case PresenterCommand::SendToBack: container_->OnEditMoveBack(); break;
    // Only ever locks; the menu's Locked item is the one that toggles.
    case PresenterCommand::Lock: container_->setLocked(true); break;
    case PresenterCommand::Containerize: container_->OnEditContain(); break;
    case PresenterCommand::UnContainerize: container_->OnEditUnContain(); break;
    case PresenterCommand::OpenStructure: {
        auto* target = find<CContainer>(document, handle);
        if (target == nullptr)
            return -1;
        target->OnMenuCommand(kStructureView, kOpenStructure, PointL{-1, -1});
        break;
    }
    case PresenterCommand::InsertFile:
        container_->OnMenuCommand(kStructureView, kLoadIntoContainer, PointL{-1, -1});
        break;
    // The flag tells which end of the new wire is being picked up: true for From, false for To.
    case PresenterCommand::PickupLineFrom: container_->PickupLine(handle, true); break;
    case PresenterCommand::PickupLineTo: container_->PickupLine(handle, false); break;
    case PresenterCommand::ClearDragLine: container_->ClearDragLine(); break;
    case PresenterCommand::AttachDebugger: {
        std::list<CDocOb*> selection;
        container_->GetSelection(selection);
        // Applies to every selected module; selected wires are passed over.
        for (CDocOb* object : selection)
            if (auto* module = dynamic_cast<CUG*>(object))
                module->AttachDebugger();
        break;
    }
    default: break;
    }
    return 1;
}

}  // namespace MV2
