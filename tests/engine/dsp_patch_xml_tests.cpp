/*
 * Parses short XML literals into TinyXML trees, passes one element or document to a reader from
 * the engine, and compares the plain struct or value that comes back. ParsedElement keeps the tree
 * behind an element alive, GuardedText puts raw bytes against an unreadable page so that an
 * overread crashes the test, and slotTexts turns a parameter's slots into strings that one
 * expectation can compare. The expectations mostly pin down what a missing, out-of-range or
 * repeated entry becomes.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include <tinyxml.h>

#include "engine/DspPatchXml.h"
#include "engine/TinyXmlText.h"

namespace
{
using namespace dsp_patch;

// Owns the tree, so the element from get() is valid only while this object lives. The tests keep
// it in a named local for that reason.
struct ParsedElement
{
    explicit ParsedElement(const char* xml) { document.Parse(xml); }
    TiXmlElement* get() { return document.RootElement(); }
    TiXmlDocument document;
};

// An unset slot becomes "<unset>" and a slot holding empty text becomes "", which keeps two states
// apart that would otherwise look alike in the expectations.
std::vector<std::string> slotTexts(const ParameterElement& parameter)
{
    std::vector<std::string> texts;
    for (const auto& slot : parameter.slotValues)
        texts.push_back(slot ? *slot : std::string("<unset>"));
    return texts;
}

// Text that ends right before a page that must not be read.
class GuardedText
{
public:
    // The text has to fit in one page, because it is copied backwards from the page boundary. With
    // 4096-byte pages, a text of 40 bytes starts at offset 4056 and its last byte sits at 4095.
    explicit GuardedText(std::string_view text) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        void* memory = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // view_ stays empty and memory_ null, so the destructor unmaps nothing. The test notices
        // this through its check that the view is not empty.
        if (memory == MAP_FAILED)
            return;
        memory_ = static_cast<char*>(memory);
        mprotect(memory_ + page_, page_, PROT_NONE);
        // No terminator follows the text: the next byte already belongs to the protected page, so
        // code that looks for a closing zero faults.
        std::memcpy(memory_ + page_ - text.size(), text.data(), text.size());
        view_ = std::string_view(memory_ + page_ - text.size(), text.size());
    }
    ~GuardedText()
    {
        if (memory_)
            munmap(memory_, 2 * page_);
    }
    // A copy would unmap the same pages a second time.
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    std::string_view view() const { return view_; }

private:
    size_t page_;
    char* memory_ = nullptr;
    std::string_view view_;
};

TEST(DspPatchDocument, TextEndingInsideAUtf8SequenceIsParsedWithoutReadingPastIt)
{
    // The last bytes each open a longer UTF-8 sequence: F3 announces four bytes, C3 two and E2
    // three. A parser that steps by the announced length would run over the end of the text.
    for (const char* text : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xF3", "<?xml version=\"1.0\"?><a>\xC3",
                             "<?xml version=\"1.0\"?><a b=\"\xE2"})
    {
        GuardedText guarded(text);
        ASSERT_FALSE(guarded.view().empty());
        TiXmlDocument document;
        EXPECT_FALSE(parseTinyXml(document, guarded.view())) << text;
    }
    TiXmlDocument good;
    // The temporary's pages stay mapped until this full expression ends, which covers the parse.
    // The lookup on the next line runs after they are gone, so the tree cannot refer back to the
    // text.
    EXPECT_TRUE(parseTinyXml(good, GuardedText("<Document><DSP><Module Type=\"X\"/></DSP></Document>").view()));
    EXPECT_NE(findRootContainer(&good), nullptr);
}

TEST(DspPatchDocument, RootNeedsDocumentAndDsp)
{
    TiXmlDocument none;
    none.Parse("<Other><DSP><Module Type=\"X\"/></DSP></Other>");
    EXPECT_EQ(findRootContainer(&none), nullptr);

    TiXmlDocument noDsp;
    noDsp.Parse("<Document><Module Type=\"X\"/></Document>");
    EXPECT_EQ(findRootContainer(&noDsp), nullptr);

    TiXmlDocument good;
    good.Parse("<Document><DSP><Anything Type=\"Whatever\" Id=\"3\"/></DSP></Document>");
    TiXmlElement* root = findRootContainer(&good);
    ASSERT_NE(root, nullptr);
    // The element below DSP is accepted whatever it is called; the names that matter are Document
    // and DSP above it.
    EXPECT_STREQ(root->Value(), "Anything");
    EXPECT_EQ(findRootContainer(nullptr), nullptr);
}

TEST(DspPatchDocument, NumbersIgnoreLocaleAndRejectGarbage)
{
    EXPECT_EQ(parseInt(" 42"), 42);
    // Parsing stops at the first character that is not a digit and keeps what it has, so trailing
    // text is no error, while a text without leading digits gives nullopt.
    EXPECT_EQ(parseInt("-7xyz"), -7);
    EXPECT_EQ(parseInt("+5"), 5);
    EXPECT_EQ(parseInt("abc"), std::nullopt);
    // The number is above 2147483647 and gives nullopt. It is not clamped, unlike the value a pin
    // takes from the same text.
    EXPECT_EQ(parseInt("99999999999"), std::nullopt);
    EXPECT_EQ(parseInt(nullptr), std::nullopt);
    EXPECT_DOUBLE_EQ(parseDouble("0.5").value(), 0.5);
    EXPECT_DOUBLE_EQ(parseDouble("-0").value(), 0.0);
    // -0.0 compares equal to 0.0, so the comparison above cannot show that the sign survived.
    EXPECT_TRUE(std::signbit(parseDouble("-0").value()));
    EXPECT_EQ(parseDouble("volts"), std::nullopt);
}

TEST(DspPatchDocument, ModuleElementDefaults)
{
    ParsedElement plain("<Module Type=\"Container\" Id=\"9\"/>");
    ModuleElement module = readModuleElement(plain.get());
    EXPECT_EQ(module.type, "Container");
    EXPECT_EQ(module.id, 9);
    // Without the attribute, expandInline is 1 but polyphonic is 0, so the two defaults differ.
    EXPECT_EQ(module.expandInline, 1);
    EXPECT_EQ(module.polyphonic, 0);
    EXPECT_FALSE(module.hasPatchManager);

    // hasPatchManager comes from a child element, whereas the other fields are read from
    // attributes.
    ParsedElement kept("<Module Type=\"Container\" Id=\"9\" ExpandInline=\"0\" Polyphonic=\"2\"><PatchManager/></Module>");
    module = readModuleElement(kept.get());
    EXPECT_EQ(module.expandInline, 0);
    EXPECT_EQ(module.polyphonic, 2);
    EXPECT_TRUE(module.hasPatchManager);
}

TEST(DspPatchDocument, LinePinsDefaultToZero)
{
    ParsedElement line("<Line From=\"3\" To=\"4\"/>");
    const LineElement read = readLine(line.get());
    EXPECT_EQ(read.from, 3);
    EXPECT_EQ(read.fromPin, 0);
    EXPECT_EQ(read.to, 4);
    EXPECT_EQ(read.toPin, 0);

    ParsedElement empty("<Line/>");
    // A missing module handle reads as -1, while a missing pin reads as 0, which is a usable pin
    // index.
    EXPECT_EQ(readLine(empty.get()).from, -1);
    EXPECT_EQ(readLine(empty.get()).to, -1);
}

TEST(DspPatchDocument, PinElementForms)
{
    // With Direction and Datatype present the element describes a new pin. The later one with
    // AutoCopy, Idx and Default leaves createsPin false and refers to a pin by index.
    ParsedElement dynamic("<Plug Direction=\"0\" Datatype=\"5\" Default=\"5\" CV=\"1\" TiedTo=\"4\" TiedToPinIdx=\"2\"/>");
    PinElement pin = readPin(dynamic.get());
    EXPECT_TRUE(pin.createsPin);
    EXPECT_EQ(pin.direction, 0);
    EXPECT_EQ(pin.datatype, 5);
    EXPECT_EQ(pin.defaultText, "5");
    EXPECT_TRUE(pin.cv);
    EXPECT_EQ(pin.tiedTo, 4);
    EXPECT_EQ(pin.tiedToPinIdx, 2);

    // Absent or unknown datatypes both mean "no storage".
    ParsedElement noType("<Plug Direction=\"1\"/>");
    EXPECT_EQ(readPin(noType.get()).datatype, -1);
    ParsedElement badType("<Plug Direction=\"1\" Datatype=\"14\"/>");
    EXPECT_EQ(readPin(badType.get()).datatype, -1);
    ParsedElement negativeType("<Plug Direction=\"1\" Datatype=\"-3\"/>");
    EXPECT_EQ(readPin(negativeType.get()).datatype, -1);

    ParsedElement second("<Plug AutoCopy=\"7\" Idx=\"2\" Default=\"3\"/>");
    pin = readPin(second.get());
    EXPECT_FALSE(pin.createsPin);
    EXPECT_EQ(pin.autoCopy, 7);
    EXPECT_EQ(pin.idx, 2);
    EXPECT_EQ(pin.defaultText, "3");

    ParsedElement defaultOnly("<Plug Default=\"1\"/>");
    pin = readPin(defaultOnly.get());
    // A missing AutoCopy stays distinguishable from 0, whereas a missing Idx simply becomes 0.
    EXPECT_EQ(pin.autoCopy, std::nullopt);
    EXPECT_EQ(pin.idx, 0);
}

TEST(DspPatchParameter, RepeatedValuesFillConsecutiveSlots)
{
    // The repeats fill 3 + 2 = 5 of the 6 slots, and the sixth is left unset instead of taking the
    // last value.
    ParsedElement element(
        "<Parameter DataType=\"22\" VoiceCount=\"6\"><patch-list>"
        "<s repeat=\"3\">1.5</s><s repeat=\"2\">2</s></patch-list></Parameter>");
    const ParameterElement parameter = readParameter(element.get());
    EXPECT_EQ(slotTexts(parameter), (std::vector<std::string>{"1.5", "1.5", "1.5", "2", "2", "<unset>"}));
}

TEST(DspPatchParameter, RepeatBelowOneAndValuesBeyondTheLastSlot)
{
    // The first entry writes nothing, and the empty element still uses slot 0 with empty text. The
    // repeat of 5 is cut to the two slots left, so the last entry finds no room.
    ParsedElement element(
        "<Parameter VoiceCount=\"3\"><patch-list>"
        "<s repeat=\"0\">skipped</s><s/><s repeat=\"5\">x</s><s>too many</s></patch-list></Parameter>");
    const ParameterElement parameter = readParameter(element.get());
    EXPECT_EQ(slotTexts(parameter), (std::vector<std::string>{"", "x", "x"}));
}

TEST(DspPatchParameter, ValIsReadOnlyBesideOtherChildren)
{
    // Without children val is ignored, and both slots are set to empty text, not left unset.
    ParsedElement childless("<Parameter val=\"0.7\" VoiceCount=\"2\"/>");
    EXPECT_EQ(slotTexts(readParameter(childless.get())), (std::vector<std::string>{"", ""}));

    // Any child makes val count, but it fills just slot 0.
    ParsedElement withChild("<Parameter val=\"0.7\" VoiceCount=\"2\"><Other/></Parameter>");
    EXPECT_EQ(slotTexts(readParameter(withChild.get())), (std::vector<std::string>{"0.7", "<unset>"}));

    // A patch-list takes precedence over val even when it is empty. Without VoiceCount there is
    // one slot.
    ParsedElement withPatchList("<Parameter val=\"0.7\"><Other/><patch-list/></Parameter>");
    EXPECT_EQ(slotTexts(readParameter(withPatchList.get())), (std::vector<std::string>{"<unset>"}));
}

TEST(DspPatchParameter, ChildlessVoicePitchGetsTheKeyTable)
{
    ParsedElement element("<Parameter HostControl=\"7\" VoiceCount=\"128\"/>");
    const ParameterElement parameter = readParameter(element.get());
    ASSERT_EQ(parameter.slotValues.size(), 128u);
    for (int key : {0, 60, 69, 81, 127})
    {
        const double volts = parseDouble(parameter.slotValues[static_cast<size_t>(key)]->c_str()).value();
        // One volt per octave with key 69 at 5 volts: key 81 gives 6, key 60 gives 4.25 and key 0
        // gives -0.75.
        EXPECT_DOUBLE_EQ(volts, (key - 69) / 12.0 + 5.0) << "key " << key;
    }

    // The table follows VoiceCount and is not filled up to 128 keys.
    ParsedElement few("<Parameter HostControl=\"7\" VoiceCount=\"2\"/>");
    EXPECT_EQ(readParameter(few.get()).slotValues.size(), 2u);
}

TEST(DspPatchParameter, AttributesAndUnchangedFields)
{
    ParsedElement element(
        "<Parameter DataType=\"24\" Module=\"12\" Index=\"3\" persistant=\"1\" RangeMaximum=\"10\" Handle=\"40\" "
        "isPolyphonic=\"1\" HostControl=\"21\" MIDI=\"5\" MIDI_SYSEX=\"F0\" VoiceCount=\"100000\"/>");
    const ParameterElement parameter = readParameter(element.get());
    EXPECT_EQ(parameter.dataType, 24);
    EXPECT_EQ(parameter.moduleHandle, 12);
    // Attributes that the element lacks come back as nullopt, so a caller can leave the matching
    // setting alone instead of writing a zero.
    EXPECT_EQ(parameter.moduleParamId, std::nullopt);
    EXPECT_EQ(parameter.hostIndex, 3);
    EXPECT_EQ(parameter.persistant, true);
    EXPECT_EQ(parameter.ignoreProgramChange, std::nullopt);
    EXPECT_EQ(parameter.rangeMinimum, std::nullopt);
    EXPECT_EQ(parameter.rangeMaximum, 10.0);
    EXPECT_EQ(parameter.handle, 40);
    EXPECT_TRUE(parameter.isPolyphonic);
    EXPECT_EQ(parameter.hostControl, 21);
    EXPECT_EQ(parameter.midi, 5);
    EXPECT_EQ(parameter.midiSysex, "F0");
    // A slot count from the document is limited to one slot per key.
    EXPECT_EQ(parameter.voiceCount, maxParameterSlots);

    // A negative count is raised to one slot, the lower end of the same limit.
    ParsedElement negative("<Parameter VoiceCount=\"-4\"/>");
    EXPECT_EQ(readParameter(negative.get()).voiceCount, 1);
}

TEST(DspPatchParameter, PatchListTextIsSplitIntoTokens)
{
    // Single and double quotes both hold a token together and are removed from it.
    ParsedElement element("<Parameter><patch-list>1 'two words' \"3\"</patch-list></Parameter>");
    EXPECT_EQ(readParameter(element.get()).patchListTokens, (std::vector<std::string>{"1", "two words", "3"}));
}

TEST(DspPatchPresetState, LaterEntryForAHandleWins)
{
    const PresetStates states{{5, "first"}, {6, "other"}, {5, "second"}};
    // The pointer leads into the list, or is null when no entry has the handle, so it has to be
    // checked before it is followed.
    ASSERT_NE(lastPresetState(states, 5), nullptr);
    EXPECT_EQ(*lastPresetState(states, 5), "second");
    EXPECT_EQ(lastPresetState(states, 7), nullptr);
}

} // namespace
