/*
 * Checks the way from a parameter's raw bytes to the text on screen and back from typed text to
 * stored bytes. The observers are first called directly with byte buffers and no parameter behind
 * them. The binding tests then join a parameter to a text state, call the setter they get back as
 * if the user had typed, and look at both the stored value and the text, because an edit has to
 * update the one and refresh the other. The observer of a binding lives in a map, where a second
 * binding of the same field takes the place of the first.
 */
#include "properties_fixture.h"

#include <cstring>

namespace
{
// The state is filled beforehand, so a datatype that writes nothing can be told from one that
// writes an empty string.
std::string textOf(int32_t datatype, std::vector<unsigned char> bytes, std::string before = "untouched")
{
    ParamToText observer(nullptr, 0, datatype);
    observer.state.set(before);
    observer.onParameterChanged(0, bytes.data(), static_cast<int>(bytes.size()));
    return observer.state.get();
}
template <typename T> std::vector<unsigned char> bytesOf(T value)
{
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}
} // namespace

TEST(ParamToText, FormatsTheRawValueByDatatype)
{
    const std::wstring wide = L"h\u00e9";
    // The text is passed as wide characters without a terminator, so its length comes from the
    // byte count. Using sizeof(wchar_t) keeps this right on platforms with either width.
    std::vector<unsigned char> wideBytes(wide.size() * sizeof(wchar_t));
    std::memcpy(wideBytes.data(), wide.data(), wideBytes.size());
    // The 64-bit case is 2 to the power of 40, which would read as 0 if cut to 32 bits. A blob of
    // 256 bytes is still written out in full, while one of 300 gives the placeholder.
    struct Case
    {
        int32_t datatype;
        std::vector<unsigned char> bytes;
        std::string text;
    } cases[] = {
        {DT_INT, bytesOf<int32_t>(42), "42"},
        {DT_INT, bytesOf<int32_t>(-7), "-7"},
        {DT_INT64, bytesOf<int64_t>(int64_t{1} << 40), "1099511627776"},
        {DT_FLOAT, bytesOf(0.5f), "0.500"},
        {DT_DOUBLE, bytesOf(0.5), "0.500"},
        {DT_TEXT, wideBytes, "h\xc3\xa9"},
        {DT_STRING_UTF8, {'a', 'b'}, "ab"},
        {DT_BLOB, {0x0A, 0xFF, 0x10}, "0A FF 10"},
        {DT_OBJECT, {0x01}, "01"},
        {DT_BLOB, {}, ""},
        {DT_BLOB, std::vector<unsigned char>(256, 0xAB), [] {
             // No space before the first pair: 256 pairs and 255 spaces make 767 characters.
             std::string s;
             for (int i = 0; i < 256; ++i)
                 s += i ? " AB" : "AB";
             return s;
         }()},
        {DT_BLOB, std::vector<unsigned char>(300, 0), "<large blob>"},
        {DT_INT, {1}, "0"}, // too short reads as zero, not past the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.datatype, c.bytes), c.text) << "datatype " << c.datatype;

    // Four valid bytes are passed, so the text stays as it was because of the datatype and not for
    // lack of data.
    for (int32_t untouched : {DT_ENUM, DT_MIDI, DT_BOOL, DT_AUDIO, DT_STRUCT})
        EXPECT_EQ(textOf(untouched, bytesOf<int32_t>(3)), "untouched") << "datatype " << untouched;
}

TEST(AutomationToDisplayString, NamesEveryKind)
{
    // A code holds its kind from bit 24 upwards and a number below that.
    const int32_t kind = 1 << 24;
    // Numbers are cut to their range: a controller keeps 7 bits, so 200 becomes 200 - 128 = 72,
    // and an RPN keeps 14, so 16385 becomes 16385 - 16384 = 1. The negative codes are special
    // values and not pairs of kind and number.
    struct Case
    {
        int32_t code;
        const char* text;
    } cases[] = {
        {-1, "<none>"},
        {-100, "<none>"},
        {-2, "Learn..."},
        {2 * kind + 7, "CC 7"},
        {2 * kind + 200, "CC 72"},
        {3 * kind + 16385, "RPN 1"},
        {4 * kind + 1000, "NRPN 1000"},
        {5 * kind, "SYSEX"},
        {6 * kind, "Bender"},
        {7 * kind, "Channel Pressure"},
        {18 * kind, "GlideStartPitch"},
        {19 * kind + 130, "Poly Pitch 2"},
        {20 * kind + 1, "Poly Gate 1"},
        {21 * kind + 60, "Poly Velocity Key On 60"},
        {22 * kind + 61, "Poly Velocity Key Off 61"},
        {23 * kind + 62, "Poly Aftertouch 62"},
        {24 * kind + 63, "Poly Trigger 63"},
        {27 * kind, "Voice ID"},
        {9 * kind, "<unknown>"},
        {0, "<unknown>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutomationToDisplayString(c.code), c.text) << "code " << c.code;

    MidiAutomationToString observer(nullptr, FT_AUTOMATION);
    const int32_t cc = 2 * kind + 7;
    observer.onParameterChanged(0, &cc, 4);
    EXPECT_EQ(observer.state.get(), "CC 7");
}

TEST(ParamToState, StoresTheFirstBytesAndNotifiesOnlyOnAChange)
{
    ParamToState<int> number(nullptr, 0);
    ParamToState<bool> flag(nullptr, 0);
    int numberChanges = 0;
    number.state.addObserver([&] { ++numberChanges; });
    const int32_t five = 5;
    number.onParameterChanged(0, &five, 4);
    // The same value a second time must not reach the observer, so the count below stays at 1.
    number.onParameterChanged(0, &five, 4);
    EXPECT_EQ(number.state.get(), 5);
    EXPECT_EQ(numberChanges, 1);

    const unsigned char on = 1;
    flag.onParameterChanged(0, &on, 1);
    EXPECT_TRUE(flag.state.get());
}

class BindingTest : public PropertiesTest
{
protected:
    BindingTest()
    {
        gain = add(L"Gain");
        show(gain);
    }
    // Takes a new id on each call, so several parameters of one test stay apart on the same
    // module.
    PatchParameter_base* parameter(uint8_t datatype) { return registered(gain, nextId++, datatype); }
    // A size that does not fit T fails the test and gives zero, without copying past the end of
    // the raw value.
    template <typename T> T value(PatchParameter_base* p)
    {
        const auto& raw = p->GetValueRaw(FT_VALUE);
        T v{};
        EXPECT_EQ(raw.size(), sizeof(T));
        if (raw.size() == sizeof(T))
            std::memcpy(&v, raw.data(), sizeof(T));
        return v;
    }
    // Returns the setter that takes the user's text. Each call uses the same box, so a later
    // binding in a test takes it over.
    std::function<void(const std::string&)> bind(PatchParameter_base* p)
    {
        return bindParameterToTextBox(p, FT_VALUE, box, model.bindings);
    }

    CUG* gain = nullptr;
    int32_t nextId = 0;
    vorn_forms::StateRef<std::string> box;
};

TEST_F(BindingTest, IntSetterParsesLeadingDigitsAndSaturates)
{
    PatchParameter_base* count = parameter(DT_INT);
    auto setter = bind(count);
    ASSERT_TRUE(setter);
    // 4294967297 is 2 to the power of 32 plus 1; cutting it to 32 bits would store 1, but the
    // setter stops at the largest int. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int literal.
    struct Case
    {
        const char* typed;
        int32_t stored;
        const char* shown;
    } cases[] = {
        {"17abc", 17, "17"},
        {"abc", 0, "0"},
        {"  -12", -12, "-12"},
        {"+3", 3, "3"},
        {"4294967297", 2147483647, "2147483647"},
        {"-4294967297", -2147483647 - 1, "-2147483648"},
    };
    for (const Case& c : cases)
    {
        // Puts other text in the box first, so the check after the edit proves that the setter
        // wrote the stored value back.
        box.set("typed over");
        setter(c.typed);
        EXPECT_EQ(value<int32_t>(count), c.stored) << c.typed;
        EXPECT_EQ(box.get(), c.shown) << c.typed;
    }
}

// No registered kind holds an int64 value; this one records what is written.
struct Int64Parameter : PatchParameter_base
{
    Int64Parameter() : PatchParameter_base(nullptr, 0, -1) {}
    int32_t GetDatatype(int32_t field) const override { return field == FT_VALUE ? DT_INT64 : -1; }
    void SetValueRaw(int32_t, const void* data, int32_t size, int32_t, int32_t) override
    {
        // Replaces the bytes of an earlier write, so a test sees the latest one alone.
        written.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    }
    std::vector<char> written;
};

TEST(Int64Setter, KeepsSixtyFourBits)
{
    Int64Parameter big;
    vorn_forms::StateRef<std::string> view;
    // Declared last and so destroyed first: the observers in the map go before the view and the
    // parameter they were bound to.
    ParameterBindingMap bindings;
    auto setter = bindParameterToTextBox(&big, FT_VALUE, view, bindings);
    ASSERT_TRUE(setter);
    setter("4294967297");
    int64_t stored = 0;
    ASSERT_EQ(big.written.size(), sizeof stored);
    std::memcpy(&stored, big.written.data(), sizeof stored);
    EXPECT_EQ(stored, 4294967297LL);
    // Below the smallest 64-bit value, about -9.2e18, so it stops there and does not wrap.
    setter("-99999999999999999999");
    std::memcpy(&stored, big.written.data(), sizeof stored);
    EXPECT_EQ(stored, INT64_MIN);
}

TEST_F(BindingTest, FloatSetterIgnoresEditsThatDisplayTheSame)
{
    PatchParameter_base* level = parameter(DT_FLOAT);
    const float half = 0.5f;
    level->SetValueRaw(FT_VALUE, &half, 4);
    auto setter = bind(level);
    EXPECT_EQ(box.get(), "0.500") << "the current value is shown at once";

    // 0.5004 shows as "0.500", the same as the stored 0.5, so the value keeps its exact bits and
    // just the box changes. 0.51 shows as "0.510" and is stored.
    box.set("0.5004");
    setter("0.5004");
    EXPECT_EQ(value<float>(level), 0.5f);
    EXPECT_EQ(box.get(), "0.500") << "the box is refreshed";

    setter("0.51");
    EXPECT_EQ(value<float>(level), 0.51f);

    setter("junk");
    EXPECT_EQ(value<float>(level), 0.0f) << "unparseable text is 0";
}

TEST_F(BindingTest, BlobSetterParsesHexPairsOrChangesNothing)
{
    PatchParameter_base* blob = parameter(DT_BLOB);
    auto setter = bind(blob);
    // Two full pairs are stored and the single digit at the end is dropped. Small letters are
    // accepted, and the box shows capitals.
    setter("0a ff 1");
    EXPECT_EQ(blob->GetValueRaw(FT_VALUE), (std::vector<char>{0x0A, static_cast<char>(0xFF)}));
    EXPECT_EQ(box.get(), "0A FF");

    box.set("0G");
    setter("0G");
    EXPECT_EQ(blob->GetValueRaw(FT_VALUE).size(), 2u);
    EXPECT_EQ(box.get(), "0A FF") << "the box is restored";

    setter("0 A");
    EXPECT_EQ(blob->GetValueRaw(FT_VALUE).size(), 2u) << "a space inside a pair is invalid";

    // Empty text is a valid edit of zero pairs and clears the blob, unlike the invalid texts
    // above, which leave both bytes in place.
    setter("");
    EXPECT_TRUE(blob->GetValueRaw(FT_VALUE).empty());
    EXPECT_EQ(box.get(), "");
}

TEST_F(BindingTest, TextSettersWriteTheirEncoding)
{
    PatchParameter_base* label = parameter(DT_TEXT);
    auto setter = bind(label);
    // UTF-8 comes in from the box, the parameter holds wide text, and the box gets UTF-8 again.
    setter("h\xc3\xa9");
    EXPECT_EQ(label->GetValueString(FT_VALUE), L"h\u00e9");
    EXPECT_EQ(box.get(), "h\xc3\xa9");
}

TEST_F(BindingTest, BindingAFieldAgainReplacesTheFirstObserver)
{
    PatchParameter_base* count = parameter(DT_INT);
    vorn_forms::StateRef<std::string> firstView;
    bindParameterToTextBox(count, FT_VALUE, firstView, model.bindings);
    ASSERT_EQ(model.bindings.size(), 1u);
    // Kept for comparing addresses; it must not be dereferenced once the second binding has
    // replaced the observer.
    ParamObserver* first = model.bindings.begin()->second.get();

    bind(count);
    EXPECT_EQ(model.bindings.size(), 1u);
    // Relies on the new observer being made before the old one is freed, since a freed address
    // could be handed out again.
    EXPECT_NE(model.bindings.begin()->second.get(), first);
    EXPECT_EQ(firstView.getSource(), nullptr) << "the old view is left unbound, not dangling";
    EXPECT_EQ(firstView.get(), "");

    const int32_t nine = 9;
    count->SetValueRaw(FT_VALUE, &nine, 4);
    EXPECT_EQ(box.get(), "9");
    EXPECT_EQ(firstView.get(), "");
}

TEST(StateTypeConverter, FollowsItsWideSource)
{
    vorn_forms::State<std::wstring> source(L"12");
    StateTypeConverter<int> number(source, [](const std::wstring& t) { return StringToInt(t); });
    StateTypeConverter<std::string> text(source, [](const std::wstring& t) { return WStringToUtf8(t); });
    int changes = 0;
    // Added before init(), so the first conversion counts as change number 1.
    number.target.addObserver([&] { ++changes; });
    number.init();
    text.init();
    EXPECT_EQ(number.target.get(), 12);
    EXPECT_EQ(text.target.get(), "12");

    // "012" also converts to 12, so the number's target keeps its value although the source
    // changed.
    source.set(L"012");
    EXPECT_EQ(changes, 1) << "an equal result notifies nobody";
    source.set(L"13");
    EXPECT_EQ(number.target.get(), 13);
    EXPECT_EQ(text.target.get(), "13");
    EXPECT_EQ(changes, 2);
}
