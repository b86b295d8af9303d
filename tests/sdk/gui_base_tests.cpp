// The GUI-module SDK bases against a stand-in GUI host on the test thread:
// host set-up of both versions, pin binding and callbacks, text pins, and a
// part that raises across the boundary.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/GuiPartGuard.h"
#include "sdk/mp_sdk_gui.h"
#include "wrapper_test_support.h"

namespace {

/// A stand-in for the module GUI host: offers either version and notes pin values sent to it.
class StandInGuiHost final : public vorn::IMpUserInterfaceHost, public vorn::IMpUserInterfaceHost2 {
public:
    // Each offer switch hides one version of the host, which lets a test play an engine that knows
    // just one of them. Both faces raise the same count.
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (iid == vorn::MP_IID_UI_HOST && offerVersion1)
            *out = static_cast<vorn::IMpUserInterfaceHost*>(this);
        else if (iid == vorn::MP_IID_UI_HOST2 && offerVersion2)
            *out = static_cast<vorn::IMpUserInterfaceHost2*>(this);
        else
            return vorn::ReturnCodes::NoSupport;
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++references; }
    // Reaching 0 deletes nothing, because the tests create the host on the stack.
    std::int32_t release() override { return --references; }

    vorn::ReturnCode pinTransmit(std::int32_t pinId, std::int32_t size, void* data, std::int32_t voice) override {
        // The cast to const void* selects the overload below, where the value is recorded; without
        // it the function would call itself forever.
        return pinTransmit(pinId, size, static_cast<const void*>(data), voice);
    }
    vorn::ReturnCode pinTransmit(std::int32_t pinId, std::int32_t size, const void* data, std::int32_t voice) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Copies the bytes, so the record doesn't depend on the part's storage. The size is used
        // as given and must not be negative.
        sent.push_back({pinId, voice, std::vector<std::uint8_t>(bytes, bytes + size)});
        return 0;
    }
    vorn::ReturnCode sendMessageToAudio(std::int32_t, std::int32_t, void*) override { return 0; }
    vorn::ReturnCode setIdleTimer(std::int32_t) override { return 0; }
    vorn::ReturnCode getHandle(std::int32_t& handle) override {
        handle = 7;
        return 0;
    }
    vorn::ReturnCode getHostId(std::int32_t, wchar_t*) override { return 0; }
    vorn::ReturnCode getHostVersion(std::int32_t&) override { return 0; }
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode resolveFilename(const wchar_t*, std::int32_t, wchar_t*) override { return vorn::ReturnCodes::Fail; }
    vorn::ReturnCode addContextMenuItem(wchar_t*, std::int32_t, std::int32_t) override { return 0; }
    vorn::ReturnCode getPinCount(std::int32_t& count) override {
        count = 0;
        return 0;
    }
    vorn::ReturnCode openProtectedFile(const wchar_t*, vorn::IProtectedFile** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode sendMessageToAudio(std::int32_t, std::int32_t, const void*) override { return 0; }
    vorn::ReturnCode ClearResourceUris() override { return 0; }
    vorn::ReturnCode RegisterResourceUri(const char* name, const char*, vorn::IString* uri) override {
        const std::string text = std::string("res://") + name;
        return uri->setData(text.data(), static_cast<std::int32_t>(text.size()));
    }
    vorn::ReturnCode OpenUri(const char*, vorn::IProtectedFile2** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode FindResourceU(const char* name, const char* type, vorn::IString* uri) override {
        return RegisterResourceUri((std::string(name) + "." + type).c_str(), type, uri);
    }
    vorn::ReturnCode LoadPresetFile_DEPRECATED(const char*) override { return 0; }

    // One value a part transmitted, through either version of the host.
    struct Sent {
        int pin;
        int voice;
        std::vector<std::uint8_t> bytes;
    };
    bool offerVersion1 = true;
    bool offerVersion2 = true;
    int references = 0;
    std::vector<Sent> sent;
};

/// A version-1 part with a text pin (0) and a float pin (1) whose callback notes the voice.
class PartV1 : public MpGuiBase_base {
public:
    // Pin ids follow the order used in the tests: 0 is text, 1 is the float. The cast turns a
    // member function of this class into one of its interface base, which is valid to call because
    // the object really is a PartV1.
    PartV1() {
        initializePin(0, text);
        initializePin(1, level, static_cast<void (vorn::IMpUserInterface::*)(int)>(&PartV1::onLevel));
    }
    void onLevel(int voice) { voices.push_back(voice); }

    StringGuiPin text;
    MpGuiPin<float> level;
    std::vector<int> voices;
};

/// A version-2 part that counts itself; a float pin (0) whose callback takes no voice.
class PartV2 : public MpGuiBase2 {
public:
    // The callback type without a parameter selects the form that drops the voice number.
    PartV2() { initializePin(0, level, static_cast<void (vorn::IMpUserInterface2::*)()>(&PartV2::onLevel)); }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override {
        // The result is kept in a local because count no longer exists after delete this.
        const std::int32_t left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    void onLevel() { ++calls; }

    MpGuiPin<float> level;
    int calls = 0;
    // Starts at 1 for the creator, so one release without further references ends the part.
    std::int32_t count = 1;
};

TEST(GuiBaseTest, PinCallsRunTheCallbackOnlyForAChangedValueOfAKnownPin) {
    auto* part = new PartV1;
    const float half = 0.5f;
    // The qualified name calls the base version, which stores 0.5 and so sets up the unchanged
    // case that follows.
    EXPECT_EQ(part->GuiPinOwner::setPin(1, 3, 4, &half), 0);   // changed, but setPin never calls back
    EXPECT_EQ(part->setPin2(1, 3, 4, &half), 0);               // unchanged
    EXPECT_TRUE(part->voices.empty());
    const float quarter = 0.25f;
    // A change from 0.5 to 0.25 runs the callback once, with voice 5 passed on.
    EXPECT_EQ(part->setPin2(1, 5, 4, &quarter), 0);
    EXPECT_EQ(part->voices, std::vector<int>{5});
    // Calls back without any new value, so the voice list grows although the pin still holds 0.25.
    EXPECT_EQ(part->notifyPin(1, 2), 0);
    EXPECT_EQ(part->voices, (std::vector<int>{5, 2}));

    // No pin has id 9, so all three calls must fail instead of touching another pin.
    EXPECT_EQ(part->setPin2(9, 0, 4, &quarter), -1);
    EXPECT_EQ(part->notifyPin(9, 0), -1);
    EXPECT_EQ(part->GuiPinOwner::setPin(9, 0, 4, &quarter), -1);

    MpGuiPin<float> intruder;
    // Id 1 is already taken. The first pin keeps its place and the later one is ignored.
    part->addPin(1, intruder);
    EXPECT_EQ(part->getPin(1), &part->level);
    EXPECT_EQ(part->release(), 0);
}

TEST(GuiBaseTest, TextPinsConvertUtf8BothWaysAndTransmitTheirCharacters) {
    StandInGuiHost host;
    auto* part = new PartV1;
    ASSERT_EQ(part->setHost(static_cast<vorn::IMpUserInterfaceHost*>(&host)), 0);

    // The bytes C3 A9 are the UTF-8 form of U+00E9, so two bytes in become one wide character,
    // sent to the host at once.
    part->text = std::string("\xC3\xA9");
    EXPECT_EQ(part->text.getValue(), std::wstring(1, wchar_t(0xE9)));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].pin, 0);
    EXPECT_EQ(host.sent[0].bytes.size(), 4u);
    part->text = std::string("\xC3\xA9");  // the same text: nothing sent
    EXPECT_EQ(host.sent.size(), 1u);

    // A surrogate pair for U+1F600. It must be joined into one code point and give the four bytes
    // F0 9F 98 80, not three bytes for each half.
    part->text = std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(static_cast<std::string>(part->text), "\xF0\x9F\x98\x80");
    // A lone 0x80 is a continuation byte with nothing before it, so it becomes the replacement
    // character U+FFFD while the "a" is kept.
    part->text = std::string("a\x80");
    EXPECT_EQ(part->text.getValue(), (std::wstring{L'a', wchar_t(0xFFFD)}));

    EXPECT_EQ(part->release(), 0);
    // The part holds the host until it ends, so the count is checked after the last release.
    EXPECT_EQ(host.references, 0);
}

TEST(GuiBaseTest, AVersionTwoPartAnswersItsOwnIdsAndNeedsOnlyTheVersionTwoHost) {
    StandInGuiHost host;
    host.offerVersion1 = false;
    auto* part = new PartV2;
    // A non-null start value, so the check after the refused query shows that the output was
    // cleared.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(part->queryInterface(vorn::MP_IID_GUI_PLUGIN, &face), -2);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(part->queryInterface(vorn::MP_IID_GUI_PLUGIN2B, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::IMpUserInterface2B*>(part));
    // Gives back the reference the successful query added; the part lives on with the creator's
    // one.
    part->release();

    EXPECT_EQ(part->setHost(static_cast<vorn::IMpUserInterfaceHost2*>(&host)), 0);
    // Setting the pin from the part's side must reach the host through its version-2 face, the one
    // face offered here.
    part->level = 2.0f;
    ASSERT_EQ(host.sent.size(), 1u);
    const float quarter = 0.25f;
    // From 2.0 to 0.25 is a change, so the callback runs once.
    part->setPin2(0, 1, 4, &quarter);
    EXPECT_EQ(part->calls, 1);

    StandInGuiHost older;
    older.offerVersion2 = false;
    auto* second = new PartV2;
    // Without a version-2 host the part can't work, and it reports this by a return code instead
    // of raising as the version-1 part does.
    EXPECT_EQ(second->setHost(static_cast<vorn::IMpUserInterfaceHost*>(&older)), -2);
    EXPECT_EQ(older.references, 1);  // its version-1 face is held for the UiHost member until the part goes
    second->release();
    EXPECT_EQ(older.references, 0);

    part->release();
    EXPECT_EQ(host.references, 0);
}

TEST(GuiBaseTest, AVersionOnePartRefusingItsHostIsReportedOnceAndSetAside) {
    // Collects the message boxes in a list, so the test can count them and read their text.
    sdk_wrapper_test::MessageBoxes boxes;
    StandInGuiHost host;
    host.offerVersion1 = false;
    auto* part = new PartV1;
    GuiPartGuard guard(L"Fixture Gui");

    // The version-1 part raises when it finds no version-1 host. The guard catches this, returns
    // false and remembers the failure.
    EXPECT_FALSE(guard.call([&] { part->setHost(static_cast<vorn::IMpUserInterfaceHost2*>(&host)); }));
    EXPECT_TRUE(guard.unusable());
    // The part is set aside now, so this call is refused as well and adds no second message.
    EXPECT_FALSE(guard.call([&] { part->initialize(); }));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], L"host Interfaces not supported\nFixture Gui");
    // The failed set-up must leave no references behind: the part ends on its one release and the
    // host count returns to 0.
    EXPECT_EQ(part->release(), 0);
    EXPECT_EQ(host.references, 0);
}

TEST(GuiBaseTest, UiHostAsksTheVersionTwoHostForResources) {
    StandInGuiHost host;
    // Declared after host, so it is destroyed first and can still release the faces it holds.
    UiHost ui;
    // With no host yet, the lookup gives an empty string rather than failing.
    EXPECT_EQ(ui.FindResourceU("knob", "png"), "");
    // Handed the version-1 face, from which it has to find the version-2 one; the resource calls
    // exist just there.
    ui.query(static_cast<vorn::IMpUserInterfaceHost*>(&host));
    EXPECT_EQ(ui.FindResourceU("knob", "png"), "res://knob.png");
    EXPECT_EQ(ui.RegisterResourceUri("knob", "png"), "res://knob");
    // The host refuses to open the file, so the result must test as false.
    EXPECT_FALSE(ui.OpenUri("res://nothing"));
}

}  // namespace
