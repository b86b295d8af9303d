/*
 * Checks the pure conversions from Wayland and xkb input values to the flag bits and wheel deltas
 * that the client receives. Button codes and wheel values are passed in as plain numbers, while
 * the modifier tests press keys in a real xkb state built by the fixture. The bits for button,
 * press and modifiers don't overlap, so callers can join them with a bitwise or.
 */
#include "frontend-wayland/window/InputFlags.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

namespace vorn::wayland {
namespace {

TEST(WaylandInputFlags, OnlyTheThreeMainButtonsHaveFlags)
{
    // Three consecutive codes map to doubling bits; the neighbours on both sides give 0.
    EXPECT_EQ(buttonFlag(0x110), 0x10);
    EXPECT_EQ(buttonFlag(0x111), 0x20);
    EXPECT_EQ(buttonFlag(0x112), 0x40);
    EXPECT_EQ(buttonFlag(0x113), 0); // back
    EXPECT_EQ(buttonFlag(0x114), 0); // forward
    EXPECT_EQ(buttonFlag(0x10f), 0);
}

TEST(WaylandInputFlags, WheelValuesBecomeTenfoldDeltasUpwardsPositive)
{
    EXPECT_EQ(wheelDelta(wl_fixed_from_double(10.0)), -100);
    // The sign flips and the value grows tenfold, so 0.5 becomes -5.
    EXPECT_EQ(wheelDelta(wl_fixed_from_double(-10.0)), 100);
    EXPECT_EQ(wheelDelta(wl_fixed_from_double(0.5)), -5);
    EXPECT_EQ(wheelDelta(0), 0);
}

// A US keymap with the modifier keys held as a compositor would report them.
class WaylandModifierFlags : public testing::Test
{
protected:
    void SetUp() override
    {
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        ASSERT_NE(context, nullptr);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        // The skip leaves the state null, yet TearDown still runs; the xkb unref functions accept
        // null.
        if (keymap == nullptr)
            GTEST_SKIP() << "no xkb keyboard data (package xkb-data)";
        state = xkb_state_new(keymap);
    }
    void TearDown() override
    {
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
    void hold(const char* modifier, bool down)
    {
        // Keys are looked up by their xkb names, so the test doesn't depend on key code numbers.
        const xkb_keycode_t key = xkb_keymap_key_by_name(keymap, modifier);
        ASSERT_NE(key, XKB_KEYCODE_INVALID) << modifier;
        xkb_state_update_key(state, key, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }

    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
};

TEST_F(WaylandModifierFlags, ShiftControlAndAltCombine)
{
    EXPECT_EQ(modifierFlags(nullptr), 0);
    EXPECT_EQ(modifierFlags(state), 0);
    hold("LFSH", true);
    EXPECT_EQ(modifierFlags(state), 0x10000);
    // 0x10 for the button, 0x10000 for Shift and 0x04 for the press.
    EXPECT_EQ(buttonFlag(0x110) | modifierFlags(state) | flagButtonPress, 0x10014); // a left press with Shift
    hold("LCTL", true);
    hold("LALT", true);
    EXPECT_EQ(modifierFlags(state), 0x70000);
    hold("LFSH", false);
    // Dropping Shift takes 0x10000 from 0x70000 and leaves Control and Alt.
    EXPECT_EQ(modifierFlags(state), 0x60000);
}

} // namespace
} // namespace vorn::wayland
