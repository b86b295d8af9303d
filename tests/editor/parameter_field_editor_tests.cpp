/*
 * Checks which view a parameter field gets for editing, and that the view and the parameter stay
 * in step in both directions. The fixture opens a grid as the thread's current builder; the
 * factory adds its views to that grid, and records its bindings in the model. Tests then call the
 * view's own callbacks, as a user's action would, and read the parameter back. The factory
 * therefore needs an open parent, which the last fixture test removes on purpose.
 */
#include "properties_fixture.h"

#include <cstring>

#include "editor/ParameterFieldEditor.h"
#include "uikit/forms.h"

using namespace vorn::ui::builder;

class FieldEditorTest : public PropertiesTest
{
protected:
    // Reads the builder pointer before the body overwrites it, so the destructor can put the
    // earlier one back.
    FieldEditorTest() : saved(ThreadLocalCurrentBuilder())
    {
        gain = add(L"Gain");
        show(gain);
        ThreadLocalCurrentBuilder() = &parent;
    }
    // This body runs before the members are destroyed, so the thread's builder pointer never
    // refers to a dead grid.
    ~FieldEditorTest() override { ThreadLocalCurrentBuilder() = saved; }

    // Each call takes a fresh id from nextId, so one test can register several parameters on the
    // same module.
    PatchParameter_base* parameter(uint8_t datatype, std::wstring metaData = L"", int32_t flags = 0)
    {
        parameter_description d = describeParameter(nextId++, datatype, L"P", parameter_description::PERSISTANT | flags);
        d.metaData = std::move(metaData);
        return manager().RegisterParameter(gain, &d);
    }
    View* editor(PatchParameter_base* p, int32_t field = FT_VALUE)
    {
        return createParameterFieldEditorView(p, field, {0, 0, 100, 16}, model.bindings);
    }

    ViewParent* saved;
    Grid parent{ViewParent::Initializer{}};
    CUG* gain = nullptr;
    int32_t nextId = 0;
};

TEST_F(FieldEditorTest, AnEnumValueGetsAComboBoxShowingTheStoredChoice)
{
    PatchParameter_base* mode = parameter(DT_ENUM, L"A=1,B=5,C=9");
    // The stored number is the choice's value, not its position: 5 selects B, which is at position
    // 1.
    const int32_t five = 5;
    mode->SetValueRaw(FT_VALUE, &five, 4);

    auto* combo = dynamic_cast<ComboBoxView*>(editor(mode));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(parent.children.back().get(), combo);
    EXPECT_EQ(combo->items.get(), "A=1,B=5,C=9");
    EXPECT_EQ(combo->value.get(), 5);
    EXPECT_EQ(model.bindings.size(), 2u) << "the item list and the selection";

    // The callback also takes a value, so 9 selects C. Both the parameter and the view's own state
    // must follow.
    combo->onSelected(9);
    EXPECT_EQ(mode->GetValueInt(FT_VALUE), 9);
    EXPECT_EQ(combo->value.get(), 9);
}

// A parameter whose value field claims any datatype.
struct TypedParameter : PatchParameter_base
{
    explicit TypedParameter(int32_t valueDatatype) : PatchParameter_base(nullptr, 0, -1), datatype(valueDatatype) {}
    // Fields other than the value answer -1, so code that looks for a further field finds none.
    int32_t GetDatatype(int32_t field) const override { return field == FT_VALUE ? datatype : -1; }
    int32_t datatype;
};

// The flag for file names makes a wide text single-line but leaves a UTF-8 one multi-line. The
// field's datatype counts, not the parameter's: the short name of a float is text, so its box is
// multi-line.
TEST_F(FieldEditorTest, TextBoxesAreSingleLineForNumbersAndFileNames)
{
    struct Case
    {
        const char* what;
        uint8_t datatype;
        int32_t flags;
        int32_t field;
        bool multiLine;
    } cases[] = {
        {"int value", DT_INT, 0, FT_VALUE, false},
        {"float value", DT_FLOAT, 0, FT_VALUE, false},
        {"short name", DT_FLOAT, 0, FT_SHORT_NAME, true},
        {"wide file name", DT_TEXT, parameter_description::FILENAME, FT_VALUE, false},
        {"UTF-8 file name", DT_STRING_UTF8, parameter_description::FILENAME, FT_VALUE, true},
        {"blob", DT_BLOB, 0, FT_VALUE, true},
    };
    for (const Case& c : cases)
    {
        PatchParameter_base* p = parameter(c.datatype, L"", c.flags);
        ASSERT_NE(p, nullptr) << c.what;
        auto* box = dynamic_cast<TextEditView*>(editor(p, c.field));
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_EQ(box->multiLine, c.multiLine) << c.what;
        EXPECT_EQ(box->textAlignment, 0) << c.what;
        EXPECT_TRUE(box->onChanged) << c.what;
    }

    TypedParameter plainText(DT_TEXT); // no file-extension field
    auto* text = dynamic_cast<TextEditView*>(editor(&plainText));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->multiLine);

    PatchParameter_base* count = parameter(DT_INT);
    auto* box = dynamic_cast<TextEditView*>(editor(count));
    ASSERT_NE(box, nullptr);
    // The text "12" is parsed into the integer 12, and the box then shows the stored value again
    // as "12".
    box->onChanged("12");
    EXPECT_EQ(count->GetValueInt(FT_VALUE), 12);
    EXPECT_EQ(box->text.get(), "12");
}

TEST_F(FieldEditorTest, ABoolValueGetsATickBoxInASixteenUnitRow)
{
    PatchParameter_base* flag = parameter(DT_BOOL);
    const unsigned char on = 1;
    flag->SetValueRaw(FT_VALUE, &on, 1);

    auto* tick = dynamic_cast<TickBox*>(editor(flag));
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->value.get()) << "the stored value at once";
    // The factory returns the tick box, but what it adds to the parent is the row around it.
    auto* row = dynamic_cast<Grid*>(parent.children.back().get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->initializer.orientation, 1);
    EXPECT_EQ(row->initializer.spacing, 3.0f);
    EXPECT_EQ(row->initializer.rowHeight, 16.0f);
    EXPECT_EQ(row->initializer.columnWidths, (std::vector<float>{16.0f, -1.0f}));
    EXPECT_EQ(row->initializer.defaultTrackSize, -1.0f);
    ASSERT_EQ(row->children.size(), 2u);
    EXPECT_EQ(row->children[0].get(), tick);
    auto* label = dynamic_cast<TextLabelView*>(row->children[1].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text.get(), "");
    EXPECT_EQ(ThreadLocalCurrentBuilder(), &parent) << "the row is closed again";

    tick->setValue(false);
    // A bool is stored as one byte, so the raw value is a single 0 or 1.
    EXPECT_EQ(flag->GetValueRaw(FT_VALUE), std::vector<char>{0});
    EXPECT_FALSE(tick->value.get());
    tick->setValue(true);
    EXPECT_EQ(flag->GetValueRaw(FT_VALUE), std::vector<char>{1});
}

TEST_F(FieldEditorTest, DatatypesWithoutAnEditorAddNothing)
{
    // A braced list in a range-for must have one element type, so the enumerators are converted to
    // match the plain integers.
    for (int32_t datatype : {int32_t{DT_MIDI}, int32_t{DT_AUDIO}, 7, int32_t{DT_STRUCT}, 14, 200})
    {
        TypedParameter p(datatype);
        EXPECT_EQ(editor(&p), nullptr) << "datatype " << datatype;
    }
    EXPECT_TRUE(parent.children.empty());
    EXPECT_TRUE(model.bindings.empty());

    // The fixture's destructor restores the saved pointer, so clearing it here does not leak into
    // other tests.
    ThreadLocalCurrentBuilder() = nullptr;
    EXPECT_EQ(editor(parameter(DT_INT)), nullptr) << "no open parent: nothing is made";
}

TEST(IsNumeric, NumbersOnly)
{
    // 256 + 8 is 264, whose low byte is 8. It must count as numeric just as 8 does, so the extra
    // high bit may not spoil the answer.
    for (int32_t t : {3, 4, 5, 6, 8, 9, 256 + 8})
        EXPECT_TRUE(isNumeric(t)) << t;
    for (int32_t t : {0, 1, 2, 7, 10, 11, 12, 13, -1, -3})
        EXPECT_FALSE(isNumeric(t)) << t;
}
