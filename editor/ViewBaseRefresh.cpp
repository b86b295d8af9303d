// Rebuilding a canvas from its container's view model: the concrete view's
// children, the hidden service modules, the GUI pin connections with their
// datatype converters, default pin values and parameter bindings.

#include "editor/ViewBase.h"

#include "document/CUG.h"
#include "editor/ModuleView.h"
#include "editor/ModuleViewPanel.h"
#include "editor/ViewModelRead.h"
#include "foundation/conversion.h"
#include "foundation/datatype_tables.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject.h"
#include "registry/RawConversions.h"
#include "registry/UgDatabase.h"
#include "sdk/IGuiPatchAutomator.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace MV2 {
namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

// Pin ids and counts come from documents; no module grows past this many GUI pins.
constexpr int kMaxGuiPins = CUG::kMaxPinsFromFile;

// The type is checked first because asInt throws on text and on numbers outside the range of int.
// Such values give the fallback.
int readInt(const Json::Value& object, const char* key, int fallback) {
    const Json::Value& value = member(object, key);
    return value.isInt() ? value.asInt() : fallback;
}

// Anything that is not text reads as an empty string, which callers treat as no value.
std::string readText(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return value.isString() ? value.asString() : std::string{};
}

// Both ends of a GUI connection know of it.
void link(ModuleView* from, int fromPin, ModuleView* to, int toPin) {
    // Each side files the connection under its own pin. link(a, 2, b, 0) stores {b, 2, 0} under 2
    // in a, and {a, 0, 2} under 0 in b.
    from->connections.insert({fromPin, {to, fromPin, toPin}});
    to->connections.insert({toPin, {from, toPin, fromPin}});
}

// Enum values travel as int.
std::int32_t parsedDatatype(const InterfaceObject& pin) {
    const std::int32_t datatype = pin.GetDatatype();
    return datatype == DT_ENUM ? DT_INT : datatype;
}

void setFromText(ModuleView* view, int pinId, const InterfaceObject& pin, const std::wstring& text) {
    // The text becomes the raw bytes of the pin's datatype. The null sender marks a value that
    // comes from no module.
    const std::string raw = ParseToRaw(parsedDatatype(pin), std::wstring_view(text), pin.GetTypeName());
    view->setPin(nullptr, 0, pinId, 0, static_cast<std::int32_t>(raw.size()), raw.data());
}

// The description a "Pins" id stands for: its own pin, else a copy of an auto-duplicating last pin.
const InterfaceObject* pinForId(const Module_Info& info, int pinId) {
    // Ids are bounded before any lookup, so an absurd id cannot pass as a copy of the last pin.
    if (pinId < 0 || pinId >= kMaxGuiPins)
        return nullptr;
    if (const InterfaceObject* own = info.getGuiPinDescriptionById(pinId))
        return own;
    if (info.guiPins.empty())
        return nullptr;
    // With pins 0 to 2 and an auto-duplicating pin 2, id 5 is described by pin 2. Without that
    // flag the id has no description and its default is ignored.
    const InterfaceObject* last = info.guiPins.rbegin()->second;
    return last != nullptr && (last->GetFlags() & IO_FLAGS::AUTO_DUPLICATE) != 0 ? last : nullptr;
}

// Byte length of a zero of each type. The largest is 8, the length of the `zeros` array in
// ConnectModules, so a longer type would need a longer array. Types not listed get 0, an empty
// value.
std::int32_t zeroValueSize(std::int32_t datatype) {
    switch (datatype) {
        case DT_ENUM:
        case DT_AUDIO:
        case DT_FLOAT:
        case DT_INT:
            return 4;
        case DT_DOUBLE:
        case DT_INT64:
            return 8;
        case DT_BOOL:
            return 1;
        default:
            return 0;
    }
}

// Looks behind a view for the automator interface, trying legacyGui2 before legacyGui. Null when
// the view has neither, which callers take as nothing to register with.
IGuiPatchAutomator* automatorOf(ModuleView* view) {
    if (view == nullptr)
        return nullptr;
    if (view->legacyGui2)
        return IGuiPatchAutomator::of(view->legacyGui2.get());
    if (view->legacyGui)
        return IGuiPatchAutomator::of(view->legacyGui.get());
    return nullptr;
}

}  // namespace

// Adds a module that is not in the document's model. It gets a temporary handle and an entry in
// guiObjectMap, like the other views, and the child list owns it.
ModuleView* ViewBase::addServiceModule(const wchar_t* typeId, std::map<int, ModuleView*>& guiObjectMap) {
    const int moduleHandle = presenter_ != nullptr ? presenter_->GenerateTemporaryHandle() : -100;
    auto* view = static_cast<ModuleView*>(AddChild(std::make_unique<ModuleViewPanel>(typeId, this, moduleHandle)));
    guiObjectMap[moduleHandle] = view;
    return view;
}

// Tears the canvas down and builds it again from the model; a null model gives a canvas with just
// its service modules. The order matters: modules must exist before they are connected, and
// connections and first values must be in place before the GUI objects are initialised and laid
// out.
void ViewBase::Refresh(Json::Value* model, std::map<int, ModuleView*>& guiObjectMap) {
    // These members refer to children about to be destroyed, so they are reset before the list is
    // emptied.
    draggingModules_ = false;
    hoverChild_ = nullptr;
    patchAutomator_ = nullptr;
    modulePicker_ = dragModule_ = nullptr;
    processingOrder_.clear();
    // Remembered because the pointer is cleared now while the host's capture is released after the
    // children are gone. The host is called directly; this view's own releaseCapture() would also
    // run a hover search.
    const bool captured = captureChild_ != nullptr;
    captureChild_ = nullptr;
    // Out of the list first: a GUI object that calls its host while it goes finds an empty canvas.
    auto old = std::move(children_);
    children_.clear();
    old.clear();
    if (captured && inputHost_ != nullptr)
        inputHost_->releaseCapture();

    Json::Value emptyModel(Json::objectValue);
    Json::Value& viewModel = model != nullptr ? *model : emptyModel;
    BuildModules(&viewModel, guiObjectMap);
    BuildPatchCableNotifier(guiObjectMap);
    ConnectModules(viewModel, guiObjectMap);
    initMonoDirectionalModules(guiObjectMap);
    if (presenter_ != nullptr)
        presenter_->InitializeGuiObjects();
    initialize();

    const Size available{drawingBounds_.right - drawingBounds_.left, drawingBounds_.bottom - drawingBounds_.top};
    Size desired{};
    measure(&available, &desired);
    // A copy, so arrange() does not read its argument from a member it may be updating.
    const Rect finalRect = drawingBounds_;
    arrange(&finalRect);
    invalidateRect(nullptr);

    // A cable being drawn was destroyed with the other children. If the model records its start,
    // the drag is taken up again below.
    if (member(viewModel, "draggingLineFromMod").isNull() || member(viewModel, "draggingLineFromPin").isNull())
        return;
    const int fromModule = readInt(viewModel, "draggingLineFromMod", -1);
    const int fromPin = readInt(viewModel, "draggingLineFromPin", -1);
    const int toModule = readInt(viewModel, "draggingLineToMod", -1);
    const int toPin = readInt(viewModel, "draggingLineToPin", -1);
    if (fromModule < 0 || presenter_ == nullptr)
        return;
    ModuleView* from = presenter_->HandleToObject(fromModule);
    ModuleView* to = presenter_->HandleToObject(toModule);
    if (from == nullptr || to == nullptr)
        return;
    // Asked after arrange(), since pin positions depend on where the modules were placed.
    const Point fromPoint = from->getConnectionPoint(CableType::StructureCable, fromPin);
    const Point toPoint = to->getConnectionPoint(CableType::StructureCable, toPin);
    StartCableDrag(CableType::StructureCable, from, fromPin, fromPoint, toPoint);
}

// Creates this canvas's automator on first use and reuses it until Refresh clears the pointer.
ModuleView* ViewBase::getPatchAutomator(std::map<int, ModuleView*>& guiObjectMap) {
    if (patchAutomator_ != nullptr)
        return patchAutomator_;
    patchAutomator_ = addServiceModule(L"PatchAutomator", guiObjectMap);
    if (IGuiPatchAutomator* automator = automatorOf(patchAutomator_))
        automator->Sethost(presenter_ != nullptr ? presenter_->GetPatchManager() : nullptr);
    return patchAutomator_;
}

// Adds the notifier and feeds the patch-cable list into its pin 0. It also creates the automator,
// even if no module turns out to need one.
void ViewBase::BuildPatchCableNotifier(std::map<int, ModuleView*>& guiObjectMap) {
    ModuleView* notifier = addServiceModule(L"MV PatchCableChangeNotifier", guiObjectMap);
    ModuleView* automatorView = getPatchAutomator(guiObjectMap);
    IGuiPatchAutomator* automator = automatorOf(automatorView);
    if (automator == nullptr)
        return;
    // Parameter id -50 names host control 49, the container's patch-cable list.
    const std::int32_t pin = automator->Register(-1, -1 - HC_PATCH_CABLES, 0);
    if (pin != -1)
        link(automatorView, pin, notifier, 0);
}

// Runs once for the canvas and once more for every nested container. Each run wires its own
// connections, then sets pin values and bindings of its modules, then zeroes connected inputs that
// have received nothing.
void ViewBase::ConnectModules(const Json::Value& model, std::map<int, ModuleView*>& guiObjectMap) {
    if (presenter_ == nullptr)
        return;
    // Host controls that attach to the parent container are registered against this handle.
    const int containerHandle = readInt(model, "handle", -1);
    // Every input wired in this run, converters included, for the zeroing pass at the end.
    std::vector<std::pair<ModuleView*, int>> connectedInputs;

    const Json::Value& connections = member(model, "connections");
    if (connections.isArray()) {
        for (const Json::Value& connection : connections) {
            ModuleView* source = presenter_->HandleToObject(readInt(connection, "fMod", -1));
            ModuleView* destination = presenter_->HandleToObject(readInt(connection, "tMod", -1));
            // A connection to a module without a view is skipped.
            if (source == nullptr || destination == nullptr)
                continue;
            int fromPin = readInt(connection, "fPin", 0);
            const int toPin = readInt(connection, "tPin", 0);
            const Module_Info* sourceInfo = source->moduleInfo;
            const Module_Info* destinationInfo = destination->moduleInfo;
            if (sourceInfo != nullptr && destinationInfo != nullptr && !sourceInfo->guiPins.empty() &&
                !destinationInfo->guiPins.empty()) {
                const InterfaceObject* fromDescription = sourceInfo->getGuiPinDescriptionById(fromPin);
                const InterfaceObject* toDescription = destinationInfo->getGuiPinDescriptionById(toPin);
                // Null when either pin has no description or the two datatypes need no converter.
                const wchar_t* converterId =
                    fromDescription != nullptr && toDescription != nullptr
                        ? getGuiConverterId(fromDescription->GetDatatype(), toDescription->GetDatatype())
                        : nullptr;
                if (converterId != nullptr) {
                    // Splices a converter in: A:3 to B:1 becomes A:3 to converter:0 and
                    // converter:1 to B:1. Source and pin are then replaced, so the link below
                    // completes either case.
                    ModuleView* converter = addServiceModule(converterId, guiObjectMap);
                    link(source, fromPin, converter, 0);
                    connectedInputs.emplace_back(converter, 0);
                    source = converter;
                    fromPin = 1;
                }
            }
            link(source, fromPin, destination, toPin);
            connectedInputs.emplace_back(destination, toPin);
        }
    }

    const Json::Value& modules = member(model, "modules");
    if (modules.isArray()) {
        for (const Json::Value& entry : modules) {
            std::string type = readText(entry, "type");
            if (type == "Container") {
                // The contents of a container are wired before the container itself, which is then
                // looked up as ContainerX.
                ConnectModules(entry, guiObjectMap);
                type = "ContainerX";
            }
            const Module_Info* info = CModuleFactory::Instance()->GetById(Utf8ToWstring(type));
            ModuleView* view = presenter_->HandleToObject(readInt(entry, "handle", -1));
            if (info == nullptr || view == nullptr)
                continue;

            std::vector<int> setFromModel;
            const Json::Value& pins = member(entry, "Pins");
            if (pins.isArray()) {
                // Entries without "Id" count on from the one before: none, 4, none gives pins 0, 4
                // and 5. Entries with "Idx" are passed over and do not advance the count.
                int pinId = 0;
                for (const Json::Value& pinEntry : pins) {
                    if (pinEntry.isObject() && pinEntry.isMember("Idx"))
                        continue;
                    pinId = readInt(pinEntry, "Id", pinId);
                    const std::string text = readText(pinEntry, "default");
                    // An empty default counts as absent, so an unconnected input falls back to its
                    // registered default below.
                    if (!text.empty())
                        if (const InterfaceObject* pin = pinForId(*info, pinId)) {
                            setFromText(view, pinId, *pin, Utf8ToWstring(text));
                            setFromModel.push_back(pinId);
                        }
                    ++pinId;
                }
            }

            const int voiceContainer = readInt(entry, "VoiceContainer", -1);
            for (const auto& [pinId, pin] : info->guiPins) {
                if (pin == nullptr)
                    continue;
                if (pin->GetDirection() == DR_IN) {
                    view->inputPinIds.push_back(pinId);
                    // The registered default is used when the pin is neither connected nor set
                    // from the model. This relies on the connections having been linked first.
                    if (!view->isPinConnectionActive(pinId) &&
                        std::find(setFromModel.begin(), setFromModel.end(), pinId) == setFromModel.end())
                        setFromText(view, pinId, *pin, pin->GetDefaultVal());
                }
                const std::int32_t flags = pin->GetFlags();
                if ((flags & (IO_FLAGS::PARAMETER | IO_FLAGS::HOST_CONTROL)) == 0)
                    continue;
                // The automator of the canvas that holds the view is used, so a module in a nested
                // panel is bound on that panel rather than on this canvas.
                ViewBase* canvas = view->parentView() != nullptr ? view->parentView() : this;
                ModuleView* automatorView = canvas->getPatchAutomator(guiObjectMap);
                IGuiPatchAutomator* automator = automatorOf(automatorView);
                if (automator == nullptr)
                    continue;
                std::int32_t automatorPin = -1;
                // A parameter is registered under the module's own handle, a host control under a
                // container's. A pin with both flags is treated as a parameter.
                if ((flags & IO_FLAGS::PARAMETER) != 0) {
                    automatorPin = automator->Register(view->getModuleHandle(), pin->getParameterId(),
                                                       pin->getParameterFieldId());
                } else {
                    const auto control = static_cast<HostControls>(pin->getHostConnect());
                    // The owner is the voice container, the parent container, or -1 when the
                    // control attaches to neither.
                    const int owner = AttachesToVoiceContainer(control)     ? voiceContainer
                                      : AttachesToParentContainer(control) ? containerHandle
                                                                           : -1;
                    // Host controls share the id space of parameters by going negative: control 0
                    // becomes -1 and control 1 becomes -2.
                    automatorPin = automator->Register(owner, -1 - control, pin->getParameterFieldId());
                }
                if (automatorPin != -1)
                    link(automatorView, automatorPin, view, pinId);
            }

            const Json::Value& pinCount = member(entry, "PinCount");
            // A count outside the range leaves the view's own pinCount unchanged.
            if (pinCount.isInt() && pinCount.asInt() >= 0 && pinCount.asInt() <= kMaxGuiPins)
                view->pinCount = pinCount.asInt();

            // Comes after the defaults and bindings, so the editor starts with its pins set and
            // linked.
            if (view->editor)
                view->guiCall([&] { view->editor->initialize(); });
        }
    }

    // A connected input starts at zero until its source has sent a value.
    static const std::array<std::uint8_t, 8> zeros{};
    const Module_Info* containerX = nullptr;
    for (const auto& [view, pin] : connectedInputs) {
        // The first of the pin's connections: find may answer any of them.
        const auto found = view->connections.lower_bound(pin);
        if (found == view->connections.end() || found->first != pin)
            continue;
        ModuleView* source = found->second.otherModule;
        const int sourcePin = found->second.otherModulePinId;
        const auto& sent = source->pinsSetBeforeInit;
        // The source has already sent a value on this pin; a zero now would overwrite it.
        if (std::find(sent.begin(), sent.end(), sourcePin) != sent.end())
            continue;
        const Module_Info* info = view->moduleInfo;
        // Containers are described by ContainerX here as well. The result is kept, so several
        // containers need one lookup.
        if (info != nullptr && info->id == L"Container") {
            if (containerX == nullptr)
                containerX = CModuleFactory::Instance()->GetById(L"ContainerX");
            info = containerX;
        }
        if (info == nullptr || info->guiPins.empty() || pin < 0)
            continue;
        // Pins past the last description use the last one: with three descriptions, pin 7 reads
        // position 2.
        const int position = std::min(pin, static_cast<int>(info->guiPins.size()) - 1);
        const InterfaceObject* description = info->getGuiPinDescriptionByPosition(position);
        if (description == nullptr)
            continue;
        // Sent in the name of the source and its pin, so the input sees it as coming over the
        // connection.
        view->setPin(source, sourcePin, pin, 0, zeroValueSize(description->GetDatatype()), zeros.data());
    }
}

}  // namespace MV2
