/*
 * Checks how states notify observers, how references follow and lose their state, and how an
 * environment hands out states by name. A reference keeps its own observers and reads and writes
 * through whichever state it is bound to, so the tests vary binding, lifetime and type and watch
 * the calls and values that result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uikit/state.h"

using vorn_forms::Environment;
using vorn_forms::State;
using vorn_forms::StateRef;

TEST(State, ReferencesRunBeforeTheStateAndEqualValuesRunNothing)
{
    std::vector<std::string> order;
    State<std::wstring> s;
    StateRef<std::wstring> a, b;
    a.setSource(&s);
    b.setSource(&s);
    a.addObserver([&] { order.push_back("A1"); });
    a.addObserver([&] { order.push_back("A2"); });
    b.addObserver([&] { order.push_back("B1"); });
    s.addObserver([&] { order.push_back("S1"); });

    s.set(L"x");
    EXPECT_EQ(order, (std::vector<std::string>{"A1", "A2", "B1", "S1"}));
    order.clear();
    s.set(L"x");
    EXPECT_TRUE(order.empty());
    s.set(L"x ");
    EXPECT_EQ(order.size(), 4u) << "text equality is exact";
}

TEST(State, RebindingAndDestroyingReferencesLeaveTheOldState)
{
    State<int> x, y;
    int calls = 0;
    {
        StateRef<int> r;
        // The observer is added before any source is set, so it belongs to the reference and moves
        // with it from x to y.
        r.addObserver([&] { ++calls; });
        r.setSource(&x);
        r.setSource(&y);
        x.set(1);
        EXPECT_EQ(calls, 0);
        y.set(1);
        EXPECT_EQ(calls, 1);
    }
    y.set(2);
    EXPECT_EQ(calls, 1);
}

TEST(State, AStateThatGoesUnbindsTheReferencesStillFollowingIt)
{
    StateRef<std::string> follower;
    {
        State<std::string> source("shown");
        follower.setSource(&source);
        EXPECT_EQ(follower.get(), "shown");
    }
    EXPECT_EQ(follower.getSource(), nullptr);
    EXPECT_EQ(follower.get(), "");
    follower.set("ignored"); // no state to write to
    EXPECT_EQ(follower.get(), "");
}

TEST(Environment, RegBindsByNameAndType)
{
    Environment env;
    StateRef<float> first, second;
    env.reg(first, "scroll");
    ASSERT_NE(first.getSource(), nullptr);
    EXPECT_EQ(first.get(), 0.0f);
    env.reg(second, "scroll");
    EXPECT_EQ(first.getSource(), second.getSource());

    StateRef<int> wrongType;
    State<int> earlier;
    // Binding to another state first makes the null result meaningful: a type mismatch must clear
    // an old binding, not merely leave a fresh reference unbound.
    wrongType.setSource(&earlier);
    env.reg(wrongType, "scroll");
    EXPECT_EQ(wrongType.getSource(), nullptr);
}
