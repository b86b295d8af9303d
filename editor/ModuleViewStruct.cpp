// The module box of the structure view: its pin list, layout, where each pin
// sits and how the pointer finds it, and the wire drags that start and end on
// the pins. Drawing is in ModuleViewStructDraw.cpp.

#include "editor/ModuleViewStruct.h"

#include "document/CUG.h"
#include "editor/ConnectorView.h"
#include "editor/ResizeAdorner.h"
#include "foundation/conversion.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MV2 {
namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

constexpr int kFirstButton = 0x10;
constexpr int kDoubleClick = 0x4000;
constexpr int kAltKey = 0x40000;
// A pin with one or more of these flags is hidden: it stays in the pin list but gets no row.
constexpr std::int32_t kHiddenPinFlags = IO_FLAGS::PRIVATE | IO_FLAGS::NO_AUTOMATION | IO_FLAGS::MINIMISED;
// Squared reach of a pin circle for the pointer.
constexpr float kPinReach = 324.0f;
constexpr float kNameZoneMax = 40.0f;
constexpr float kEdgeInset = 6.0f;
constexpr float kGuiSideRoom = 16.0f;
constexpr float kGuiBelowRows = 4.0f;
// Wide enough that a name is measured on one line instead of being wrapped.
constexpr float kTextMeasureWidth = 100000.0f;
constexpr float kFar = 1000.0f;
// The highlight a click on a pin's name asks for, and the one the hover scope clears.
constexpr std::int32_t kHighlightPinWires = 4;
constexpr std::int32_t kClearScopeHighlight = -9;

// View-model values of the wrong type read as missing.
const Json::Value& member(const Json::Value& object, const char* key) {
    // A shared null stands in for a missing key, so a reference can be returned. isObject comes
    // first because isMember may not be called on other kinds of value.
    static const Json::Value none;
    return object.isObject() && object.isMember(key) ? object[key] : none;
}

// Unlike a read through `member`, this also accepts a key whose value is null.
bool has(const Json::Value& object, const char* key) { return object.isObject() && object.isMember(key); }

// Here a stored false, 0 or empty string reads as unset, while the string "0" counts as set
// because it has text.
bool hasNonEmpty(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    if (value.isNull())
        return false;
    if (value.isString())
        return !value.asString().empty();
    if (value.isBool() || value.isNumeric())
        return value.asBool();
    return !value.empty();
}

// On failure `out` keeps its old value. The pin loops rely on this: an entry without an "Id"
// leaves their running number as it was.
bool readInt(const Json::Value& object, const char* key, int* out) {
    const Json::Value& value = member(object, key);
    if (!value.isInt())
        return false;
    *out = value.asInt();
    return true;
}

std::string readText(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return value.isString() ? value.asString() : std::string{};
}

bool readBool(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return (value.isBool() || value.isNumeric()) && value.asBool();
}

// `index` is not set here; buildPinList numbers the pins once their order is final.
pinViewInfo fromDescription(const InterfaceObject& pin, bool guiSide) {
    pinViewInfo info;
    info.name = WStringToUtf8(pin.GetName());
    info.id = pin.getId();
    info.direction = static_cast<std::uint8_t>(pin.GetDirection());
    info.datatype = static_cast<std::uint8_t>(pin.GetDatatype());
    info.isGuiPin = guiSide;
    const std::int32_t flags = pin.GetFlags();
    info.visible = (flags & kHiddenPinFlags) == 0;
    info.isContainerIoPlug = (flags & IO_FLAGS::CONTAINER_IO) != 0;
    info.autoDuplicate = (flags & IO_FLAGS::AUTO_DUPLICATE) != 0;
    return info;
}

// A code that does not fit stays out of every datatype's range instead of wrapping onto one.
std::uint8_t storedDatatype(int code) {
    // 256 would wrap to 0 and pass for a real datatype; here it becomes 255, and so does -1.
    return static_cast<std::uint8_t>(code >= 0 && code <= 0xFF ? code : 0xFF);
}

template <class T>
void moveTo(std::vector<T>& list, std::size_t from, std::size_t to) {
    // `to` is the position the element has afterwards. In a, b, c, d, moving 3 to 1 gives a, d, b,
    // c, and moving 0 to 3 gives b, c, d, a. A position outside the list changes nothing, so
    // callers need not check the length.
    if (from >= list.size() || to >= list.size() || from == to)
        return;
    T moved = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

Rect unionOf(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool contains(const Rect& r, Point p) { return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom; }

// A missing format, an empty text or a failed measurement gives 0, and the layout then rests on
// its fixed parts. The length passed is in bytes of UTF-8, not characters.
float textWidth(const vorn::drawing::TextFormat& format, const std::string& text) {
    if (format.isNull() || text.empty())
        return 0.0f;
    Size extent{};
    if (format.get()->getTextExtentU(text.data(), static_cast<std::int32_t>(text.size()), kTextMeasureWidth,
                                     &extent) != vorn::ReturnCodes::Ok)
        return 0.0f;
    return extent.width;
}

// End 0 is the from end. FixedEnd tests the same value the other way round, so the two must stay
// in step.
Point& draggedEnd(ConnectorViewBase& wire) { return wire.draggingFromEnd == 0 ? wire.from : wire.to; }

/// The wire's end that stays where it is while the other is dragged.
struct FixedEnd {
    explicit FixedEnd(const ConnectorViewBase& wire)
        : module(wire.draggingFromEnd == 0 ? wire.toModuleHandle : wire.fromModuleHandle),
          pin(wire.draggingFromEnd == 0 ? wire.toPinIndex : wire.fromPinIndex) {}
    int module;
    int pin;
};

}  // namespace

// ---- construction ----------------------------------------------------------

ModuleViewStruct::ModuleViewStruct(Json::Value* moduleRecord, ViewBase* view, std::map<int, ModuleView*>& moduleViews)
    : ModuleView(moduleRecord, view) {
    // Stands in for a missing record. It is static so that the reference below stays valid, and it
    // reads as a record without entries.
    static const Json::Value noRecord(Json::objectValue);
    const Json::Value& record = moduleRecord != nullptr ? *moduleRecord : noRecord;
    title = readText(record, "title");
    muted = readBool(record, "muted");
    buildPinList(record);
    guiPinValues.clear();

    if (moduleInfo == nullptr)
        return;
    if (moduleInfo->id == L"Container") {
        const Json::Value& entries = member(record, "Pins");
        if (entries.isArray()) {
            // An entry without an "Id" takes the number after the one before it. In a list of two
            // entries without ids, the second is number 1, and its "default" decides whether the
            // container shows its nested panel.
            int number = 0;
            for (const Json::Value& entry : entries) {
                readInt(entry, "Id", &number);
                if (number == 1) {
                    const Json::Value& value = member(entry, "default");
                    nestedPanel_ = value.isString() && value.asString() == "1";
                    // The first entry numbered 1 decides; later ones are not looked at.
                    break;
                }
                ++number;
            }
        }
        if (nestedPanel_) {
            // A nested panel is built as a sub-view and must not also go through Build below.
            BuildContainer(moduleRecord, moduleViews);
            return;
        }
    }
    Build();
}

ModuleViewStruct::~ModuleViewStruct() {
    // Stopped first, so that no tick reaches the view while it is coming apart.
    stopTimer();
    outline = {};
    cpuGraphs = {};
    resources.reset();
}

// Starts from the pins of the module description, applies the record's entries, then fixes the
// order and numbers the result. Entries that just rename a pin find it by position, so they must
// be handled before anything is moved.
void ModuleViewStruct::buildPinList(const Json::Value& record) {
    pins.clear();
    if (moduleInfo != nullptr) {
        // GUI pins come before DSP pins. That sets the positions the rename entries below refer
        // to.
        for (const auto& [id, pin] : moduleInfo->guiPins)
            if (pin != nullptr)
                pins.push_back(fromDescription(*pin, true));
        for (const auto& [id, pin] : moduleInfo->dspPins)
            if (pin != nullptr)
                pins.push_back(fromDescription(*pin, false));
    }

    const Json::Value& entries = member(record, "Pins");
    if (entries.isArray()) {
        // The running number: an "Id" sets it and the entries after it count on. An entry with Id
        // 5 followed by two without gives 5, 6, 7. It stops at the largest int instead of
        // overflowing.
        int number = 0;
        int added = 0;
        for (const Json::Value& entry : entries) {
            if (!entry.isObject()) {
                // An entry that is not an object still uses up a number, so the entries behind it
                // keep theirs.
                number = number < std::numeric_limits<int>::max() ? number + 1 : number;
                continue;
            }
            readInt(entry, "Id", &number);
            const std::string name = readText(entry, "name");
            int direction = 0;
            int datatype = 0;
            int copyOf = 0;
            // An entry with both a direction and a datatype describes a pin of its own. The other
            // forms refer to a pin that is already in the list.
            if (readInt(entry, "Direction", &direction) && readInt(entry, "Datatype", &datatype)) {
                // Both come from files: a long list may not grow the box without end.
                if (added < CUG::kMaxPinsFromFile) {
                    pinViewInfo pin;
                    pin.name = name;
                    pin.id = number;
                    pin.direction = static_cast<std::uint8_t>(direction);
                    pin.datatype = storedDatatype(datatype);
                    pin.isGuiPin = hasNonEmpty(entry, "GuiPin");
                    pin.isContainerIoPlug = true;
                    // A container's spare: its description has none, so the model marks it.
                    pin.autoDuplicate = hasNonEmpty(entry, "Spare");
                    // A spare is not marked partial, whatever the record says.
                    pin.partial = !pin.autoDuplicate && hasNonEmpty(entry, "partial");
                    pins.push_back(std::move(pin));
                    ++added;
                }
            } else if (readInt(entry, "AutoCopy", &copyOf)) {
                // The source must be a pin with that id that is still marked as auto-duplicating.
                // An entry that names an ordinary pin adds nothing.
                auto source = std::find_if(pins.begin(), pins.end(), [&](const pinViewInfo& pin) {
                    return pin.id == copyOf && pin.autoDuplicate;
                });
                if (source != pins.end() && added < CUG::kMaxPinsFromFile) {
                    // Copied out before push_back, which may move the list's storage and leave
                    // `source` dangling. The copy keeps the spare's id and datatype but is no
                    // longer a spare itself.
                    pinViewInfo copy = *source;
                    copy.autoDuplicate = false;
                    // Tests for the key, not for text, so a name that is present but empty
                    // replaces the spare's name too.
                    if (has(entry, "name"))
                        copy.name = name;
                    pins.push_back(std::move(copy));
                    ++added;
                }
            } else if (has(entry, "name")) {
                // Here the number is used as a position in `pins`, not compared with their ids;
                // one outside the list is ignored.
                if (number >= 0 && static_cast<std::size_t>(number) < pins.size())
                    pins[static_cast<std::size_t>(number)].name = name;
            }
            number = number < std::numeric_limits<int>::max() ? number + 1 : number;
        }
    }

    // The spare stays last, after its copies.
    auto spare = std::find_if(pins.begin(), pins.end(), [](const pinViewInfo& pin) { return pin.autoDuplicate; });
    if (spare != pins.end())
        moveTo(pins, static_cast<std::size_t>(spare - pins.begin()), pins.size() - 1);

    // These types list one pin further up than their description does. For the first, the pin at
    // position 12 goes to 6 and those at 6 to 11 each move down one. A shorter list is left as it
    // is.
    if (moduleInfo != nullptr && moduleInfo->id == L"MV Slider")
        moveTo(pins, 12, 6);
    else if (moduleInfo != nullptr && moduleInfo->id == L"MV List Entry")
        moveTo(pins, 8, 6);

    // Done last, because `index` must equal the pin's position: getPinDatatype and getPinGuiType
    // look pins up by it directly. Reordering the list later without numbering again would break
    // them and the wires that name pins by index.
    for (std::size_t i = 0; i < pins.size(); ++i)
        pins[i].index = static_cast<std::int32_t>(i);
}

// ---- layout ----------------------------------------------------------------

float ModuleViewStruct::pinsHeight() const {
    const auto visible = std::count_if(pins.begin(), pins.end(), [](const pinViewInfo& pin) { return pin.visible; });
    return kRowHeight * static_cast<float>(visible);
}

// Answers whether there is a GUI object to lay out, not whether its call succeeded. After a failed
// call `desired` holds the room that was offered, unless the object had already written to it.
bool ModuleViewStruct::measureGui(Size available, Size* desired) {
    if (drawingClient) {
        *desired = available;
        guiCall([&] { drawingClient->measure(&available, desired); });
        return true;
    }
    if (legacyGraphics) {
        *desired = available;
        guiCall([&] {
            VornDrawing_API::MP1_SIZE answer{available.width, available.height};
            legacyGraphics->measure({available.width, available.height}, &answer);
            *desired = {answer.width, answer.height};
        });
        return true;
    }
    return false;
}

void ModuleViewStruct::measure(Size available, Size* desired) {
    const float rows = pinsHeight();
    float nameWidth = 0.0f;
    vorn::drawing::Factory factory = getFactory();
    if (!factory.isNull()) {
        const vorn::drawing::TextFormat format = getPinTextFormat(factory);
        for (const pinViewInfo& pin : pins)
            if (pin.visible)
                nameWidth = std::max(nameWidth, textWidth(format, pin.name));
    }
    // The name's indent on both sides plus one row height. Without a factory `nameWidth` is 0 and
    // just this fixed part remains.
    float width = nameWidth + 2.0f * static_cast<float>(textIndent) + kRowHeight;
    float height = rows;

    Size gui{};
    // The GUI object is offered what the pin rows and margins leave over, but at least 1 by 1,
    // since the subtraction can go below zero.
    const Size room{std::max(1.0f, available.width - kGuiSideRoom),
                    std::max(1.0f, available.height - rows - kGuiBelowRows)};
    if (measureGui(room, &gui)) {
        // arrange centres the GUI object, so this room is split evenly between its two sides.
        width = std::max(width, gui.width + kGuiSideRoom);
        height = rows + gui.height + kGuiBelowRows;
    }

    // Rounds up to a whole number of row heights. If the row height were 12, a width of 50.3 would
    // become 51, which is 4.25 rows, and so 5 rows or 60. The height is at least one row, even
    // with no visible pin.
    width = std::ceil(std::ceil(width) / kRowHeight) * kRowHeight;
    *desired = {width, std::max(kRowHeight, height)};
}

void ModuleViewStruct::arrange(Rect rect) {
    const float width = rect.right - rect.left;
    const float height = rect.bottom - rect.top;
    // The outline depends on the size alone, so a box that is just moved keeps it and one that
    // changes size has it built again.
    if (width != bounds.right - bounds.left || height != bounds.bottom - bounds.top)
        outline = {};
    bounds = rect;

    Size gui{};
    // Measured again for the final size, less the pin rows. A view without a GUI object keeps its
    // `pluginRect` unchanged.
    if (measureGui({width - 4.0f, height - 4.0f - pinsHeight()}, &gui)) {
        // Centred across and placed 2 units above the bottom, on whole units. A box of 96 by 100
        // with a 61 by 40 object gives x = 17 and y = 58, so `pluginRect` is (17, 58, 78, 98).
        const float x = std::floor((width - gui.width) / 2.0f);
        const float y = std::floor(height - gui.height - 2.0f);
        pluginRect = {x, y, x + gui.width, y + gui.height};
        if (drawingClient)
            guiCall([&] { drawingClient->arrange(&pluginRect); });
        else
            guiCall([&] {
                legacyGraphics->arrange({pluginRect.left, pluginRect.top, pluginRect.right, pluginRect.bottom});
            });
    }

    // Kept in canvas coordinates and wider than the box on every side; getClipArea starts from it.
    // Even a very flat box keeps 14 units below its top edge.
    drawnArea = {rect.left - 8.0f, rect.top - 18.0f, rect.right + 8.0f, std::max(rect.top + 12.0f, rect.bottom) + 2.0f};
    vorn::drawing::Factory factory = getFactory();
    if (factory.isNull() || title.empty())
        return;
    const float titleWidth = textWidth(getTitleTextFormat(factory), title);
    const float areaWidth = drawnArea.right - drawnArea.left;
    // A title wider than this area widens it by the same amount on both sides: 130 against 100
    // adds 15 left and right.
    if (titleWidth > areaWidth) {
        const float grow = std::ceil((titleWidth - areaWidth) / 2.0f);
        drawnArea.left -= grow;
        drawnArea.right += grow;
    }
}

// False means there is nothing usable in `area`, either because no interface reports a clip or
// because the call failed; getClipArea then leaves it out.
bool ModuleViewStruct::guiClipArea(Rect* area) {
    if (drawingClient)
        return guiCall([&] { drawingClient->getClipArea(area); });
    if (legacyGraphics4)
        return guiCall([&] {
            VornDrawing_API::MP1_RECT answer{};
            legacyGraphics4->getClipArea(&answer);
            *area = {answer.left, answer.top, answer.right, answer.bottom};
        });
    return false;
}

// Must cover whatever is currently drawn outside the box, since invalidateClipArea repaints just
// this area. The processor display and the hover scope join while they are shown.
Rect ModuleViewStruct::getClipArea() {
    Rect clip = drawnArea;
    Rect own{};
    if (guiClipArea(&own)) {
        const float dx = bounds.left + pluginRect.left;
        const float dy = bounds.top + pluginRect.top;
        clip = unionOf(clip, {own.left + dx, own.top + dy, own.right + dx, own.bottom + dy});
    }
    // The helper rectangles are relative to the box, while `clip` is in canvas coordinates.
    const auto inView = [this](Rect local) {
        return Rect{local.left + bounds.left, local.top + bounds.top, local.right + bounds.left,
                    local.bottom + bounds.top};
    };
    if (cpuInfo != nullptr)
        clip = unionOf(clip, inView(GetCpuRect()));
    if (hasHoverScope())
        clip = unionOf(clip, inView(calcScopeRect(scopePin.index)));
    return clip;
}

IViewChild::Point ModuleViewStruct::getConnectionPoint(CableType type, int pinIndex) {
    if (type == CableType::PatchCable)
        return ModuleView::getConnectionPoint(type, pinIndex);
    float row = 0.0f;
    // Rows count visible pins alone. With pin 1 hidden between pins 0 and 2, pin 2 sits on row 1,
    // not row 2.
    for (const pinViewInfo& pin : pins) {
        if (!pin.visible)
            continue;
        if (pin.index == pinIndex)
            return {pin.direction == 0 ? bounds.left : bounds.right, bounds.top + kPinDrawCentre + kRowHeight * row};
        row += 1.0f;
    }
    // A hidden or unknown pin is given the right edge, one row below the last visible pin.
    return {bounds.right, bounds.top + kPinDrawCentre + kRowHeight * row};
}

// ---- pins ------------------------------------------------------------------

std::uint8_t ModuleViewStruct::getPinDatatype(int pinIndex) const {
    // Wires carry pin numbers this box may not have; one outside the list answers 0 here and false
    // in getPinGuiType.
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= pins.size())
        return 0;
    return pins[static_cast<std::size_t>(pinIndex)].datatype;
}

bool ModuleViewStruct::getPinGuiType(int pinIndex) const {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= pins.size())
        return false;
    return pins[static_cast<std::size_t>(pinIndex)].isGuiPin;
}

// Finds a pin in two ways. A point on a pin's name zone returns that pin at once with `fuzzy`
// false; otherwise the nearest pin circle within reach is returned with `fuzzy` true. Callers use
// the difference to tell a click on a name from the start of a wire.
pinHitInfo ModuleViewStruct::getPinUnderMouse(Point p) const {
    const float left = bounds.left;
    const float top = bounds.top;
    const float right = bounds.right;
    // A name zone is 40 wide at most and no wider than the space between the insets: a box 30 wide
    // leaves 18.
    const float zone = std::min(kNameZoneMax, (right - kEdgeInset) - (left + kEdgeInset));
    // Between the insets only name zones count, so a point in the middle of the box does not catch
    // a circle on its edge.
    const bool inside = left + kEdgeInset < p.x && p.x < right - kEdgeInset;

    pinHitInfo best;
    float bestDistance = kPinReach;
    int guiCount = 0;
    int dspCount = 0;
    float row = 0.0f;
    for (const pinViewInfo& pin : pins) {
        // Counted before hidden pins are skipped, so both numbers are positions among all pins of
        // that kind, not among the visible rows.
        const int guiIndex = pin.isGuiPin ? guiCount++ : -1;
        const int dspIndex = pin.isGuiPin ? -1 : dspCount++;
        if (!pin.visible)
            continue;
        const float rowTop = top + kRowHeight * row;
        row += 1.0f;
        const bool input = pin.direction == 0;
        const float zoneLeft = input ? left + kEdgeInset : right - kEdgeInset - zone;
        const float zoneRight = input ? left + kEdgeInset + zone : right - kEdgeInset;
        const pinHitInfo here{pin.index, pin.id, guiIndex, dspIndex, 0.0f, false};
        if (zoneLeft <= p.x && p.x <= zoneRight && rowTop <= p.y && p.y <= rowTop + kRowHeight)
            return here;
        if (inside)
            continue;
        const float dx = p.x - (input ? left : right);
        const float dy = p.y - (rowTop + kPinHitCentre);
        const float squared = dx * dx + dy * dy;
        // The best starts at the squared reach of 324, so a circle 18 or more away is not found.
        // On a tie the earlier pin stays.
        if (squared < bestDistance) {
            best = here;
            bestDistance = squared;
        }
    }
    // Also set when no pin was found, so callers must test `index` as well.
    best.fuzzy = true;
    // The distance runs from 6 units around the circle's centre: 10 away gives 4, and anything
    // nearer than 6 gives 0. With no pin in reach it is one row height.
    best.distance = best.index >= 0 ? std::max(0.0f, std::sqrt(bestDistance) - kEdgeInset) : kRowHeight;
    return best;
}

// ---- input -----------------------------------------------------------------

float ModuleViewStruct::hitTestFuzzy(int /*flags*/, Point p) {
    if (!isVisable())
        return kFar;
    // Rejects distant points before the pins are searched. The margin is larger above the box than
    // on its other sides.
    if (p.x < bounds.left - 12.0f || p.x > bounds.right + 12.0f || p.y < bounds.top - 28.0f ||
        p.y > bounds.bottom + 12.0f)
        return kFar;
    const Rect plugin{bounds.left + pluginRect.left, bounds.top + pluginRect.top, bounds.left + pluginRect.right,
                      bounds.top + pluginRect.bottom};
    // The GUI object can reach beyond the box, so both rectangles are tested.
    if (contains(plugin, p) || contains(bounds, p))
        return 0.0f;
    const pinHitInfo pin = getPinUnderMouse(p);
    const float pinDistance = pin.index >= 0 ? pin.distance : kFar;
    // The largest overshoot past an edge, not the diagonal distance.
    const float boxDistance =
        std::max({bounds.top - p.y, p.y - bounds.bottom, bounds.left - p.x, p.x - bounds.right});
    // The nearer of pin and box wins. Level with a pin and 10 units left of the box, the pin gives
    // 10 - 6 = 4 and the box 10, so the answer is 4.
    return std::min(pinDistance, boxDistance);
}

std::int32_t ModuleViewStruct::setHover(bool isHovered) {
    const bool was = hover;
    const std::int32_t answer = ModuleView::setHover(isHovered);
    if (isHovered) {
        // onTimer acts when it finds 0, so counting from 2 makes the third tick without movement
        // the pause.
        pauseCountdown = 2;
        startTimer();
    } else {
        stopTimer();
        // Leaving forgets the hovered pin and takes down the scope, so neither is left on screen
        // once the pointer has gone.
        hoverPin = pinHitInfo{};
        clearHoverScope();
    }
    if (was != isHovered)
        invalidateClipArea();
    return answer;
}

void ModuleViewStruct::clearHoverScope() {
    if (scopePin.index < 0)
        return;
    IPresenter* presenter = Presenter();
    if (presenter != nullptr)
        presenter->HighlightConnector(handle, scopePin.index, kClearScopeHighlight);
    // Must run while `scopePin` is still set: the clip area takes the scope's rectangle from it,
    // and clearing it first would leave the scope's picture on the canvas.
    invalidateClipArea();
    scopePin = pinHitInfo{};
    scopeShowsWaveform = false;
    scopeText.clear();
    // Pin -1 tells the presenter that no pin of this module has a scope any longer.
    if (presenter != nullptr)
        presenter->setHoverScopePin(handle, -1);
}

std::int32_t ModuleViewStruct::onPointerDown(Point p, int flags) {
    // Patch points and the GUI object get the press first; an answer of 1 means they took it, and
    // no wire is started.
    if (ModuleView::onPointerDown(p, flags) == 1)
        return 1;
    if ((flags & kFirstButton) == 0)
        return -1;
    if ((flags & kDoubleClick) != 0 && OnDoubleClicked(p, flags) == 1)
        return 1;

    const pinHitInfo pin = getPinUnderMouse(p);
    // A wire starts from a pin's circle, which is a fuzzy hit. A press on a name ends here with 0
    // and is dealt with in OnClickedButDidntDrag.
    if (pin.index < 0 || !pin.fuzzy || parent == nullptr)
        return 0;
    // With Alt held, the top wire on the pin is picked up by the end that sits here. If the pin
    // has no wire, the press goes on to start a new one.
    if ((flags & kAltKey) != 0) {
        const auto [wire, end] = parent->getTopCable(handle, pin.index);
        if (wire != nullptr) {
            if (IPresenter* presenter = Presenter())
                presenter->OnCommand(end == 1 ? PresenterCommand::PickupLineFrom : PresenterCommand::PickupLineTo,
                                     wire->getModuleHandle());
            return 0;
        }
    }
    // The wire starts at the pin's drawn centre, not where the pointer went down.
    parent->StartCableDrag(CableType::StructureCable, this, pin.index,
                           getConnectionPoint(CableType::StructureCable, pin.index), p);
    return 0;
}

std::int32_t ModuleViewStruct::onPointerMove(Point p, int flags) {
    // Kept for OnClickedButDidntDrag, which is given no position of its own.
    lastPointer = p;
    // During a captured drag the hovered pin and the pause count stay as they were.
    if (!capturedFromHost) {
        pauseCountdown = 2;
        const pinHitInfo pin = getPinUnderMouse(p);
        // Repaints when the pin or the kind of hit changes, not on every move; going from a pin's
        // name to its circle counts as a change.
        if (pin.index != hoverPin.index || pin.fuzzy != hoverPin.fuzzy) {
            hoverPin = pin;
            invalidateClipArea();
        }
    }
    return ModuleView::onPointerMove(p, flags);
}

std::int32_t ModuleViewStruct::OnDoubleClicked(Point /*p*/, int /*flags*/) {
    IPresenter* presenter = Presenter();
    return presenter != nullptr ? presenter->OnCommand(PresenterCommand::OpenStructure, handle) : -1;
}

void ModuleViewStruct::OnClickedButDidntDrag() {
    const pinHitInfo pin = getPinUnderMouse(lastPointer);
    // The counterpart of the test in onPointerDown: just a click on a pin's name highlights its
    // wires, since a fuzzy hit there starts a wire.
    if (pin.index < 0 || pin.fuzzy)
        return;
    if (IPresenter* presenter = Presenter())
        presenter->HighlightConnector(handle, pin.index, kHighlightPinWires);
}

void ModuleViewStruct::OnCableDrag(ConnectorViewBase* wire, Point p, float& bestDistance, ModuleView*& bestModule,
                                   int& bestPin) {
    if (wire == nullptr || wire->cableType != CableType::StructureCable) {
        // Patch cables end on patch points, which the base class searches.
        ModuleView::OnCableDrag(wire, p, bestDistance, bestModule, bestPin);
        return;
    }
    if (p.x < bounds.left - bestDistance || p.x > bounds.right + bestDistance || p.y < bounds.top - bestDistance ||
        p.y > bounds.bottom + bestDistance)
        return;
    IPresenter* presenter = Presenter();
    if (presenter == nullptr)
        return;
    const FixedEnd fixed(*wire);
    float row = 0.0f;
    for (const pinViewInfo& pin : pins) {
        if (!pin.visible)
            continue;
        // The target lies 6 units inside the box edge, on the left for an input and on the right
        // for other pins.
        const float x = pin.direction == 0 ? bounds.left + kEdgeInset : bounds.right - kEdgeInset;
        const float y = bounds.top + kPinHitCentre + kRowHeight * row;
        row += 1.0f;
        const float squared = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        // The presenter is asked after the distance test, so just for pins that would beat the
        // best so far. As `bestDistance` is shared between modules, a pin here must also beat
        // those of modules searched earlier.
        if (squared < bestDistance &&
            presenter->CanConnect(CableType::StructureCable, fixed.module, fixed.pin, handle, pin.index)) {
            bestDistance = squared;
            bestModule = this;
            bestPin = pin.index;
        }
    }
}

bool ModuleViewStruct::EndCableDrag(Point /*point*/, ConnectorViewBase* wire, int /*flags*/) {
    // A negative `draggingFromEnd` means the wire is not being dragged, so there is no end to
    // drop.
    if (wire == nullptr || wire->cableType != CableType::StructureCable || wire->draggingFromEnd < 0)
        return false;
    // Uses the wire's own dragged end, not the drop point passed in.
    const pinHitInfo pin = getPinUnderMouse(draggedEnd(*wire));
    if (pin.index < 0 || !pin.fuzzy)
        return false;
    // Copied before `draggingFromEnd` is reset. Built after that, it would take the from end as
    // fixed in every case.
    const FixedEnd fixed(*wire);
    // The wire leaves its dragging state even if the presenter then refuses the connection; the
    // answer is true just when the presenter accepts it.
    wire->draggingFromEnd = -1;
    wire->invalidate();
    IPresenter* presenter = Presenter();
    return presenter != nullptr && presenter->AddConnector(fixed.module, fixed.pin, handle, pin.index, false);
}

// ---- GUI pins and engine feedback ------------------------------------------

void ModuleViewStruct::onPinValue(ModuleView* /*from*/, std::int32_t pinIndex, std::int32_t /*voice*/,
                                  std::int32_t size, const void* data) {
    // Null data is accepted with size 0, which stores an empty value; a negative size is ignored.
    if (size >= 0 && (data != nullptr || size == 0)) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The bytes are copied, so the stored value does not depend on the caller's buffer after
        // the call. The scope is refreshed afterwards because it shows the stored value.
        guiPinValues[pinIndex].assign(bytes, bytes + size);
        refreshScopeFromGuiPin(pinIndex);
    }
}

std::int32_t ModuleViewStruct::pinTransmit(std::int32_t pinIndex, std::int32_t size, const void* data,
                                           std::int32_t voice) {
    // Values the GUI object sends are remembered just like those it receives, so the scope can
    // show either. The call goes on to the base class even when nothing was stored.
    if (size >= 0 && (data != nullptr || size == 0)) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        guiPinValues[pinIndex].assign(bytes, bytes + size);
        refreshScopeFromGuiPin(pinIndex);
    }
    return ModuleView::pinTransmit(pinIndex, size, data, voice);
}

std::unique_ptr<IViewChild> ModuleViewStruct::createAdorner(ViewBase* view) {
    return std::make_unique<ResizeAdornerStructure>(view, this);
}

// ---- hover and pause -------------------------------------------------------

bool ModuleViewStruct::onTimer() {
    // Stops at -1 so a long rest neither repeats the pause nor runs the count down without end.
    if (pauseCountdown >= 0 && pauseCountdown-- == 0)
        onMousePausedOverMe();
    return true;
}

void ModuleViewStruct::invalidateMyRect(Rect local) {
    if (parent == nullptr)
        return;
    // `local` is relative to the box, and the parent expects canvas coordinates.
    parent->ChildInvalidateRect(
        {local.left + bounds.left, local.top + bounds.top, local.right + bounds.left, local.bottom + bounds.top});
}

void ModuleViewStruct::invalidateClipArea() {
    // Covers the area as it is at the moment of the call. Before something drawn outside the box
    // is removed, this must run while it still counts as shown.
    if (parent != nullptr)
        parent->ChildInvalidateRect(getClipArea());
}

}  // namespace MV2
