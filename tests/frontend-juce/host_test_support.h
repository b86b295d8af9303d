#pragma once
// What the host view and dialog tests share: a client that writes down every
// call it gets, callbacks that do the same, and a pump for JUCE's message queue.

#include "foundation/root_operations.h"
#include "foundation/vorn_client_api.h"
#include "foundation/vorn_dialog_api.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace host_test {

/// Runs every message already posted (and those they post). // [GUI thread]
inline void pump() {
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
    }
}

/// Runs messages for `milliseconds`, for timers and child processes. // [GUI thread]
inline void pumpFor(int milliseconds) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end) {
        pump();
        juce::Thread::sleep(5);
    }
}

/// How long a test waits for something another process or the X server does before it gives
/// up: what takes milliseconds alone can take seconds on a loaded two-core machine under the
/// sanitizers. Only a failing wait lasts this long.
constexpr int waitSeconds = 30;

/// Runs messages until `done` holds, `seconds` of wall time at most; whether it held. // [GUI thread]
inline bool pumpUntil(const std::function<bool()>& done, int seconds = waitSeconds) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(seconds) * 1000u;
    while (!done()) {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pump();
        juce::Thread::sleep(5);
    }
    pump();
    return true;
}

/// Waits until the X server shows the component's window (mapped and viewable), so that a
/// click sent with xdotool lands on it and not on the root window. // [GUI thread]
inline bool pumpUntilOnScreen(juce::Component& component) {
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return false;
    const juce::String id(static_cast<juce::int64>(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle())));
    return pumpUntil([&id] {
        juce::ChildProcess info;
        if (!info.start(juce::StringArray{"xwininfo", "-id", id}))
            return false;
        return info.readAllProcessOutput().contains("IsViewable");
    });
}

/// Whether an X display is there for the tests that open real windows.
inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

/// The alert windows showing now, oldest first. // [GUI thread]
inline std::vector<juce::AlertWindow*> alertsOnScreen() {
    std::vector<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            alerts.push_back(alert);
    }
    return alerts;
}

/// The texts of an alert's buttons, in order. // [GUI thread]
inline juce::StringArray buttonTexts(juce::AlertWindow& alert) {
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            texts.add(button->getButtonText());
    return texts;
}

/// One message box as a person reads it.
struct SeenBox {
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    juce::StringArray buttons;
};

/// Closes the message boxes as they come until one titled `last` has gone, and fails the test
/// when more than one is on screen at a time or no further box comes. What each showed, in the
/// order they came. // [GUI thread]
inline std::vector<SeenBox> closeBoxesInTurn(const juce::String& last) {
    std::vector<SeenBox> seen;
    while (seen.empty() || seen.back().title != last) {
        if (!pumpUntil([] { return !alertsOnScreen().empty(); })) {
            ADD_FAILURE() << "no box titled " << last << " after " << seen.size() << " box(es)";
            break;
        }
        const auto alerts = alertsOnScreen();
        EXPECT_EQ(alerts.size(), 1u) << "boxes on screen at once";
        juce::AlertWindow& box = *alerts.front();
        seen.push_back({box.getName(), box.getDescription().fromFirstOccurrenceOf(box.getName() + ". ", false, false),
                        box.getAlertType(), buttonTexts(box)});
        const juce::Component::SafePointer<juce::AlertWindow> closing(&box);
        box.exitModalState(0);
        if (!pumpUntil([&closing] { return closing == nullptr; })) {
            ADD_FAILURE() << "the box " << seen.back().title << " stayed open";
            break;
        }
    }
    return seen;
}

#define REQUIRE_DISPLAY()                                                                          \
    if (!host_test::haveDisplay())                                                                 \
    GTEST_SKIP() << "no X display (DISPLAY unset): start the test rig's x11 part to run this test"

struct Call {
    std::string name;
    float x = 0, y = 0;
    std::int32_t flags = 0;
    std::int32_t value = 0;
};

/// Answers the drawing, input and redraw faces, or only those asked for.
class RecordingClient final : public vorn::RefCounted<RecordingClient, vorn::api::IDrawingClient>,
                              public vorn::api::IInputClient,
                              public vorn::api::IGraphicsRedrawClient {
public:
    RecordingClient(std::vector<std::string>* sharedLog = nullptr, std::string tag = {})
        : sharedLog_(sharedLog), tag_(std::move(tag)) {}
    ~RecordingClient() {
        if (gone != nullptr)
            *gone = true;
    }

    std::vector<Call> calls;
    vorn::ReturnCode pointerDownAnswer = 0;
    vorn::ReturnCode keyAnswer = 0;
    bool hasInput = true;
    bool hasRedraw = true;
    vorn::drawing::Color fill{0.0f, 0.0f, 1.0f, 1.0f};
    vorn::api::IUnknown* lastMenu = nullptr;
    /// Runs as a press, key or wheel arrives, before the call is recorded.
    std::function<void()> onInput;
    /// Set when the client is destroyed.
    bool* gone = nullptr;

    std::int32_t addRef() override { return RefCounted::addRef(); }
    std::int32_t release() override { return RefCounted::release(); }
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid == vorn::api::IDrawingClient::guid || *iid == vorn::api::IUnknown::guid)
            *out = static_cast<vorn::api::IDrawingClient*>(this);
        else if (*iid == vorn::api::IInputClient::guid && hasInput)
            *out = static_cast<vorn::api::IInputClient*>(this);
        else if (*iid == vorn::api::IGraphicsRedrawClient::guid && hasRedraw)
            *out = static_cast<vorn::api::IGraphicsRedrawClient*>(this);
        else
            return -2;
        addRef();
        return 0;
    }

    vorn::ReturnCode setHost(vorn::api::IUnknown* host) override {
        note(host != nullptr ? "setHost" : "setHost(null)");
        return 0;
    }
    vorn::ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override {
        *desired = {1, 1};
        record({"measure", available->width, available->height});
        return 0;
    }
    vorn::ReturnCode arrange(const vorn::drawing::Rect* r) override {
        record({"arrange", r->right - r->left, r->bottom - r->top, 0, static_cast<std::int32_t>(r->left + r->top)});
        return 0;
    }
    vorn::ReturnCode render(vorn::drawing::api::IDeviceContext* context) override {
        note("render");
        vorn::drawing::api::ISolidColorBrush* brush = nullptr;
        context->createSolidColorBrush(&fill, nullptr, &brush);
        const vorn::drawing::Rect all{-1000, -1000, 1000, 1000};
        context->fillRectangle(&all, brush);
        brush->release();
        return 0;
    }
    vorn::ReturnCode getClipArea(vorn::drawing::Rect*) override { return 0; }

    vorn::ReturnCode setHover(bool over) override { return record({over ? "hover" : "unhover"}); }
    vorn::ReturnCode hitTest(vorn::drawing::Point, std::int32_t) override { return 0; }
    vorn::ReturnCode onPointerDown(vorn::drawing::Point p, std::int32_t flags) override {
        if (onInput)
            onInput();
        record({"down", p.x, p.y, flags});
        return pointerDownAnswer;
    }
    vorn::ReturnCode onPointerMove(vorn::drawing::Point p, std::int32_t flags) override {
        return record({"move", p.x, p.y, flags});
    }
    vorn::ReturnCode onPointerUp(vorn::drawing::Point p, std::int32_t flags) override {
        return record({"up", p.x, p.y, flags});
    }
    vorn::ReturnCode onMouseWheel(vorn::drawing::Point p, std::int32_t flags, std::int32_t delta) override {
        if (onInput)
            onInput();
        return record({"wheel", p.x, p.y, flags, delta});
    }
    vorn::ReturnCode populateContextMenu(vorn::drawing::Point p, vorn::api::IUnknown* menu) override {
        lastMenu = menu;
        return record({"populate", p.x, p.y});
    }
    vorn::ReturnCode onKeyPress(wchar_t character) override {
        if (onInput)
            onInput();
        record({"key", 0, 0, 0, static_cast<std::int32_t>(character)});
        return keyAnswer;
    }
    vorn::ReturnCode getToolTip(vorn::drawing::Point, vorn::api::IString*) override { return -1; }
    void preGraphicsRedraw() override { calls.push_back({"redraw"}); }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Call& call : calls)
            result.push_back(call.name);
        return result;
    }

private:
    vorn::ReturnCode record(Call call) {
        calls.push_back(std::move(call));
        return 0;
    }
    void note(const std::string& name) {
        calls.push_back({name});
        if (sharedLog_ != nullptr)
            sharedLog_->push_back(tag_ + ":" + name);
    }

    std::vector<std::string>* sharedLog_;
    std::string tag_;
};

/// One callback object answering every dialog callback face, writing down each outcome.
class RecordingCallbacks final : public vorn::RefCounted<RecordingCallbacks, vorn::api::ITextEditCallback>,
                                 public vorn::api::IPopupMenuCallback,
                                 public vorn::api::IFileDialogCallback,
                                 public vorn::api::IStockDialogCallback,
                                 public vorn::api::IColorDialogCallback,
                                 public vorn::api::IKeyListenerCallback {
public:
    std::vector<std::string> log;
    std::string copyText;
    vorn::drawing::Color colour{};

    std::int32_t addRef() override { return RefCounted::addRef(); }
    std::int32_t release() override { return RefCounted::release(); }
    std::int32_t count() {
        addRef();
        return release();
    }
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid == vorn::api::ITextEditCallback::guid || *iid == vorn::api::IUnknown::guid)
            *out = static_cast<vorn::api::ITextEditCallback*>(this);
        else if (*iid == vorn::api::IPopupMenuCallback::guid)
            *out = static_cast<vorn::api::IPopupMenuCallback*>(this);
        else if (*iid == vorn::api::IFileDialogCallback::guid)
            *out = static_cast<vorn::api::IFileDialogCallback*>(this);
        else if (*iid == vorn::api::IStockDialogCallback::guid)
            *out = static_cast<vorn::api::IStockDialogCallback*>(this);
        else if (*iid == vorn::api::IColorDialogCallback::guid)
            *out = static_cast<vorn::api::IColorDialogCallback*>(this);
        else if (*iid == vorn::api::IKeyListenerCallback::guid)
            *out = static_cast<vorn::api::IKeyListenerCallback*>(this);
        else
            return -2;
        addRef();
        return 0;
    }

    vorn::ReturnCode onChanged(const char* text) override { return add("changed " + std::string(text)); }
    vorn::ReturnCode onComplete(vorn::ReturnCode result) override { return add("complete " + std::to_string(result)); }
    vorn::ReturnCode onComplete(vorn::ReturnCode result, std::int32_t id) override {
        return add("chosen " + std::to_string(result) + " " + std::to_string(id));
    }
    vorn::ReturnCode onComplete(vorn::ReturnCode result, const char* path) override {
        return add("file " + std::to_string(result) + " " + path);
    }
    vorn::ReturnCode onComplete(vorn::api::StockDialogButton button) override {
        return add("button " + std::to_string(static_cast<int>(button)));
    }
    vorn::ReturnCode onComplete(vorn::ReturnCode result, vorn::drawing::Color c) override {
        colour = c;
        return add("colour " + std::to_string(result));
    }
    vorn::ReturnCode onKeyDown(std::int32_t key, std::int32_t flags) override {
        return add("down " + std::to_string(key) + " " + std::to_string(flags));
    }
    vorn::ReturnCode onKeyUp(std::int32_t key, std::int32_t flags) override {
        return add("up " + std::to_string(key) + " " + std::to_string(flags));
    }
    vorn::ReturnCode onLostFocus(vorn::ReturnCode) override { return add("lost"); }
    vorn::ReturnCode cut(vorn::api::IString* text) override {
        text->setData(copyText.data(), static_cast<std::int32_t>(copyText.size()));
        return add("cut");
    }
    vorn::ReturnCode copy(vorn::api::IString* text) override {
        text->setData(copyText.data(), static_cast<std::int32_t>(copyText.size()));
        return add("copy");
    }
    vorn::ReturnCode paste(const char* text, std::size_t size) override {
        return add("paste " + std::string(text, size));
    }

private:
    vorn::ReturnCode add(std::string entry) {
        log.push_back(std::move(entry));
        return 0;
    }
};

}  // namespace host_test
