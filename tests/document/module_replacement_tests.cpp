// Replacing a module in place, and turning a slider into its destinations' defaults.

#include <iterator>

#include "dialog_application.h"
#include "foundation/ParameterFieldType.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"

namespace
{
// Adds the module kinds and helpers for both kinds of replacement: the immediate ReplaceModule and
// ReplaceModuleAsync, which may ask a question first and reports through a callback.
class ReplacementTest : public DialogTest
{
protected:
    ReplacementTest()
    {
        // Knob A and Knob B have the same pins, parameter ids and names. They differ in the type
        // of parameter 0, float against int, so a replacement can carry over parameter 1 but not
        // parameter 0.
        factory.RegisterPluginsXml(R"xml(<PluginList>
            <Plugin id="Slider" name="Slider">
              <Parameters><Parameter id="0" datatype="float" name="Value" default="0"/></Parameters>
              <Audio><Pin name="Signal Out" datatype="float" direction="out"/></Audio>
            </Plugin>
            <Plugin id="Fixed Values" name="Fixed Values">
              <Audio><Pin name="Value" datatype="float" direction="out"/></Audio>
            </Plugin>
            <Plugin id="Knob A" name="Knob A">
              <Parameters>
                <Parameter id="0" datatype="float" name="Gain" default="0.5"/>
                <Parameter id="1" datatype="int" name="Steps" default="4"/>
              </Parameters>
              <Audio>
                <Pin name="In" datatype="float" rate="audio"/>
                <Pin name="Out" datatype="float" rate="audio" direction="out"/>
              </Audio>
            </Plugin>
            <Plugin id="Knob B" name="Knob B">
              <Parameters>
                <Parameter id="0" datatype="int" name="Gain" default="7"/>
                <Parameter id="1" datatype="int" name="Steps" default="2"/>
              </Parameters>
              <Audio>
                <Pin name="In" datatype="float" rate="audio"/>
                <Pin name="Out" datatype="float" rate="audio" direction="out"/>
              </Audio>
            </Plugin>
          </PluginList>)xml");
    }

    // Parameters are found through the root's patch manager by module and parameter id, so the
    // same call works for the old module and for its replacement.
    PatchParameter_base* parameter(CUG* module, int id) { return root->get_patch_manager()->GetParameter(module, id); }

    CUG* slider(float value)
    {
        CUG* s = add(L"Slider");
        // The value is passed as raw bytes, so variable and size must match the parameter's
        // declared float type.
        parameter(s, 0)->SetValueRaw(FT_VALUE, &value, sizeof(value), 0, -1);
        return s;
    }

    // Index among the root's children. For an object that is not there it returns the number of
    // children, not -1.
    int position(CDocOb* object)
    {
        const auto& children = root->childList();
        return static_cast<int>(std::distance(children.begin(), std::find(children.begin(), children.end(), object)));
    }

    // Counts only wires that are direct children of the root; those inside nested containers are
    // not seen.
    int wireCount()
    {
        int n = 0;
        for (CDocOb* child : root->childList())
            n += dynamic_cast<CLine2*>(child) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F(ReplacementTest, ASliderCanBecomeItsDestinationsDefaults)
{
    CUG* s = slider(0.75f);
    CUG* g1 = add(L"Gain");
    CUG* g2 = add(L"Gain");
    wire(pinNamed(s, L"Signal Out"), pinNamed(g1, L"Level"));
    wire(pinNamed(s, L"Signal Out"), pinNamed(g2, L"Level"));
    const int sliderHandle = s->handle;
    int calls = 0;
    // Starts as a valid module, so finding nullptr later proves that the callback really delivered
    // it.
    CUG* result = g1;

    root->ReplaceModuleAsync(s, L"Fixed Values", [&](CUG* made) {
        ++calls;
        result = made;
    });
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].text, L"Want to just set destination pins default instead?");
    EXPECT_EQ(dialogs.questions[0].flags, 52);
    EXPECT_EQ(calls, 0) << "nothing until the answer";

    // 6 accepts the offer: the slider and its wires go, each destination takes the slider's 0.75
    // as default text, and the callback gets nullptr because no module was made.
    dialogs.questions[0].answer(6);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(object(sliderHandle), nullptr);
    EXPECT_EQ(wireCount(), 0);
    EXPECT_EQ(pinNamed(g1, L"Level")->GetDefault(), L"0.75");
    EXPECT_EQ(pinNamed(g2, L"Level")->GetDefault(), L"0.75");
    EXPECT_EQ(historyEntries().back(), L"Replace Module");
}

TEST_F(ReplacementTest, NoAnswersTheQuestionWithAFixedValuesModule)
{
    CUG* s = slider(0.5f);
    CUG* g = add(L"Gain");
    wire(pinNamed(s, L"Signal Out"), pinNamed(g, L"Level"));
    const int sliderHandle = s->handle;
    CUG* result = nullptr;
    root->ReplaceModuleAsync(s, L"Fixed Values", [&](CUG* made) { result = made; });
    ASSERT_EQ(dialogs.questions.size(), 1u);
    // 7 declines the offer, so the ordinary replacement goes ahead and the callback receives the
    // new module.
    dialogs.questions[0].answer(7);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->moduleId(), L"Fixed Values");
    // The new module takes over the slider's handle, so references by handle still reach an
    // object.
    EXPECT_EQ(result->handle, sliderHandle);
    EXPECT_EQ(result->GetPlug(0)->GetDefault(), L"0.5") << "the connected first pin carries the value";
    EXPECT_TRUE(result->GetPlug(0)->IsConnectedTo(pinNamed(g, L"Level")));
}

TEST_F(ReplacementTest, ALateAnswerAfterTheSliderWentDoesNothing)
{
    CUG* s = slider(0.75f);
    CUG* g = add(L"Gain");
    wire(pinNamed(s, L"Signal Out"), pinNamed(g, L"Level"));
    int calls = 0;
    root->ReplaceModuleAsync(s, L"Fixed Values", [&](CUG* made) {
        ++calls;
        EXPECT_EQ(made, nullptr);
    });
    ASSERT_EQ(dialogs.questions.size(), 1u);
    // The slider is removed while the question is still open. The history is copied after that, so
    // the comparison below shows only what the late answer adds.
    s->OnDelete();
    const auto entries = historyEntries();

    dialogs.questions[0].answer(6);
    // The callback is still called once, with nullptr, so a caller waiting for the outcome is not
    // left hanging.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pinNamed(g, L"Level")->GetDefault(), L"0.5") << "unchanged";
    EXPECT_EQ(historyEntries(), entries);
}

TEST_F(ReplacementTest, ASliderFeedingAnInputWithASecondWireIsReplacedWithoutAsking)
{
    CUG* s = slider(0.75f);
    CUG* other = add(L"Gain");
    CUG* g = add(L"Gain");
    wire(pinNamed(s, L"Signal Out"), pinNamed(g, L"Signal"));
    // The second wire would go on feeding Signal after the slider went, and a default has no
    // effect on a wired input, so setting it could not replace the slider.
    wire(pinNamed(other, L"Out"), pinNamed(g, L"Signal"));
    EXPECT_FALSE(root->canSetPinDefaultsInstead(s, L"Fixed Values"));
    EXPECT_TRUE(root->canSetPinDefaultsInstead(add(L"Slider"), L"Fixed Values")) << "no destination qualifies";
    // The offer applies to "Fixed Values" as the new kind; with "Gain" as the target it is
    // refused.
    EXPECT_FALSE(root->canSetPinDefaultsInstead(s, L"Gain"));

    CUG* result = nullptr;
    root->ReplaceModuleAsync(s, L"Fixed Values", [&](CUG* made) { result = made; });
    EXPECT_TRUE(dialogs.questions.empty());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->moduleId(), L"Fixed Values");
}

TEST_F(ReplacementTest, TheNewModuleKeepsPlaceHandleWiresAndMatchingParameters)
{
    CUG* source = add(L"Gain");
    CUG* knob = add(L"Knob A");
    CUG* sink = add(L"Gain");
    wire(pinNamed(source, L"Out"), pinNamed(knob, L"In"));
    wire(pinNamed(knob, L"Out"), pinNamed(sink, L"Signal"));
    knob->SetSelected(true, true);
    RectL place{24, 36, 124, 96};
    knob->setViewObRect(kStructureView, place);
    // 9 differs from both declared defaults, 4 in Knob A and 2 in Knob B, so finding it afterwards
    // proves that the value was carried over.
    const int32_t steps = 9;
    parameter(knob, 1)->SetValueRaw(FT_VALUE, &steps, sizeof(steps), 0, -1);
    const int handle = knob->handle;
    const int place_in_order = position(knob);
    // Handles, position and counters are read now because the old module and its parameters must
    // not be touched once the replacement has run.
    const int gainHandle = parameter(knob, 0)->handle;
    const int stepsHandle = parameter(knob, 1)->handle;
    ASSERT_GE(stepsHandle, 0);
    ASSERT_GE(gainHandle, 0);
    const int invalidations = dialogs.invalidations;
    doc.SetModified(false);

    CDocOb* made = root->ReplaceModule(knob, L"Knob B", 0);
    auto* replacement = dynamic_cast<CUG*>(made);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->handle, handle);
    EXPECT_EQ(object(handle), replacement);
    // The replacement takes the old module's place among the children instead of being added at
    // either end.
    EXPECT_EQ(position(replacement), place_in_order);
    EXPECT_TRUE(replacement->selected);
    EXPECT_EQ(replacement->getViewObRect(kStructureView).left, 24);
    EXPECT_TRUE(pinNamed(source, L"Out")->IsConnectedTo(pinNamed(replacement, L"In")));
    EXPECT_TRUE(pinNamed(replacement, L"Out")->IsConnectedTo(pinNamed(sink, L"Signal")));
    EXPECT_EQ(wireCount(), 2) << "the old wires went with the old module";

    EXPECT_EQ(parameter(replacement, 1)->handle, stepsHandle) << "matched by datatype";
    EXPECT_EQ(parameter(replacement, 1)->GetValueInt(FT_VALUE, 0, -1), 9);
    // Looking the handle up in the manager must lead to the new parameter, not to the one that
    // went with the old module.
    EXPECT_EQ(root->get_patch_manager()->GetParameter(stepsHandle), parameter(replacement, 1));
    EXPECT_NE(parameter(replacement, 0)->handle, gainHandle) << "float and int do not match";
    // 7 is Knob B's own default: the old float value is not converted to fit the int parameter.
    EXPECT_EQ(parameter(replacement, 0)->GetValueInt(FT_VALUE, 0, -1), 7);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_GT(dialogs.invalidations, invalidations);
    EXPECT_GE(rootLog.count(17), 1);
}

TEST_F(ReplacementTest, RefusedReplacementsChangeNothing)
{
    CUG* gain = add(L"Gain");
    const std::size_t children = root->childList().size();
    // A prefab path and an unknown kind are both refused silently with nullptr. An IO module is
    // refused with a message, the only box this test expects.
    EXPECT_EQ(root->ReplaceModule(gain, L"*P=/x.morvalentprefab", 0), nullptr);
    EXPECT_EQ(root->ReplaceModule(gain, L"No Such Kind", 0), nullptr);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(root->ReplaceModule(gain, L"IO Mod", 0), nullptr);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, L"IO Modules only go inside a Container");
    EXPECT_EQ(dialogs.boxes[0].flags, 0);
    EXPECT_EQ(root->childList().size(), children);
    // The module is still registered under its handle, so refusal has to be decided before
    // anything of the old module is taken away.
    EXPECT_EQ(object(gain->handle), gain);
}
