// An exported design played by a host that knows only the binary interface.

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "engine/harness/EngineHarness.h"
#include "foundation/conversion.h"
#include "export/runtime/exported_designs.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/UgDatabase.h"
#include "export/runtime/vorn_host.h"
#include "support/audio_thread_detector.h"

namespace fs = std::filesystem;
using namespace vorn_host;

namespace
{
// Pins of the "Tone" descriptor: the two outputs, then the six host values.
constexpr int32_t outL = 0;
constexpr int32_t outR = 1;

class VornRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ExportedDesigns& designs = exportedDesigns();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with
        // bundle paths the export did not fill.
        ASSERT_TRUE(designs.error.empty()) << designs.error;
    }
};

/// The tone a design gives: frequency and level of each output over one second.
struct Tone
{
    double frequencyL = 0, frequencyR = 0, levelL = 0, levelR = 0;
};

// Plays one second of the "Tone" bundle itself, not a copy, since nothing here changes it. The
// frequency is taken over the whole second, the level only after the first tenth.
Tone playTone(const fs::path& bundle, float sampleRate, int32_t blockSize)
{
    Library library(bundle);
    EXPECT_TRUE(library.loaded()) << library.error();
    // Declared after the library so that it is destroyed first: its destructor calls release in
    // code that must still be loaded.
    Instance instance(library.factory(), "Tone", sampleRate, blockSize);
    EXPECT_TRUE(instance.created());
    // The zeros returned here fail the caller's comparisons, where going on would call open
    // through a null processor.
    if (!instance.created())
        return {};
    EXPECT_EQ(instance.open(), 0);
    // As many frames as the rate has samples per second, so 48000 at 48 kHz, whatever the block
    // size.
    instance.run(static_cast<int64_t>(sampleRate), {outL, outR});
    const auto& l = instance.outputs[0];
    const auto& r = instance.outputs[1];
    // At 48 kHz this leaves out the first 4800 samples, so that the start does not weigh on the
    // level.
    const size_t settled = static_cast<size_t>(sampleRate / 10);
    return {frequency(l, sampleRate), frequency(r, sampleRate), rms(l, settled), rms(r, settled)};
}

/// The level of a lone Oscillator with its defaults in the engine harness over the same second.
double oscillatorLevel(float sampleRate)
{
    namespace p = engine_test::patch;
    engine_test::EngineHarness engine(sampleRate, 64);
    // A patch that does not build gives level 0, which the caller's check for more than 0.1 turns
    // into a failure.
    if (!engine.build(p::document(p::modules(p::module("Oscillator", 2) + p::module("Test Recorder", 3)) +
                                  p::lines(p::line(2, 3, 3, 0)))))
        return 0.0;
    engine.open();
    // At 48 kHz this is 750 calls of 64, exactly one second; at a rate that 64 does not divide,
    // the last call runs a little past it.
    for (int done = 0; done < static_cast<int>(sampleRate); done += 64)
        engine.process(64);
    // Skips the same first tenth as playTone, so that the two levels are comparable.
    return rms(engine.module<engine_test::TestRecorder>(3)->samples, static_cast<size_t>(sampleRate / 10));
}
} // namespace

TEST_F(VornRuntimeTest, PlaysTheExportedToneAtFortyEightKilohertzInBlocksOfSixtyFour)
{
    const Tone tone = playTone(exportedDesigns().tone, 48000.0f, 64);
    EXPECT_NEAR(tone.frequencyL, 440.0, 1.0);
    EXPECT_NEAR(tone.frequencyR, 440.0, 1.0);
    // The expected level comes from the engine playing the same kind of oscillator, not from a
    // fixed number, so the export is held to what the engine does.
    const double level = oscillatorLevel(48000.0f);
    // Guards the two comparisons below: if the reference were silent, a silent export would match
    // it with a tolerance of 0.
    EXPECT_GT(level, 0.1);
    EXPECT_NEAR(tone.levelL, level, 0.01 * level);
    EXPECT_NEAR(tone.levelR, level, 0.01 * level);
}

TEST_F(VornRuntimeTest, TheToneDoesNotDependOnTheHostsRateOrBlockSize)
{
    const Tone reference = playTone(exportedDesigns().tone, 48000.0f, 64);
    struct Case
    {
        float rate;
        int32_t block;
    };
    // The sizes cover a single sample, an odd size and one much larger than the reference. In
    // 44100 frames, blocks of 37 leave a last block of 33 and blocks of 4096 leave one of 3140, so
    // short final blocks are played too.
    for (const Case c : {Case{44100.0f, 64}, Case{44100.0f, 1}, Case{44100.0f, 37}, Case{44100.0f, 4096}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        const Tone tone = playTone(exportedDesigns().tone, c.rate, c.block);
        EXPECT_NEAR(tone.frequencyL, 440.0, 1.0);
        EXPECT_NEAR(tone.frequencyR, 440.0, 1.0);
        // Relative to the level at 48 kHz, so a change of rate may move it by one percent at most.
        EXPECT_NEAR(tone.levelL, reference.levelL, 0.01 * reference.levelL);
    }
}

namespace
{
// Replaces the whole resource; nothing of the earlier content remains, even when the new text is
// shorter.
void writeResource(const fs::path& bundle, const char* name, const std::string& bytes)
{
    std::ofstream(bundle / "Contents" / "Resources" / name, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, without an error of its own.
std::string readResource(const fs::path& bundle, const char* name)
{
    std::ifstream in(bundle / "Contents" / "Resources" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

TEST_F(VornRuntimeTest, AMissingOrDamagedDocumentRefusesTheProcessorAndNothingMore)
{
    // One way to spoil a document: damage maps its text to the spoiled text, and a null damage
    // removes the file.
    struct Case
    {
        const char* what;
        const char* document;
        std::string (*damage)(std::string);
    };
    // The cases that replace an attribute rely on finding it: when find gives npos, replace throws
    // out_of_range, so such a case cannot pass with its document undamaged.
    const Case cases[] = {
        {"no descriptor", "plugin.vorn.xml", nullptr},
        {"no engine patch", "dsp.mv.xml", nullptr},
        {"no parameters document", "parameters.mv.xml", nullptr},
        {"a descriptor cut short", "plugin.vorn.xml", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"pin ids out of order", "plugin.vorn.xml",
         [](std::string t) { return t.replace(t.find("id=\"1\""), 6, "id=\"7\""); }},
        {"a pin of no kind", "plugin.vorn.xml",
         [](std::string t) { return t.replace(t.find("rate=\"audio\""), 12, "rate=\"never\""); }},
        {"an engine patch left unscrambled", "dsp.mv.xml",
         [](std::string) { return std::string("<Document><DSP/></Document>"); }},
        {"an engine patch cut short", "dsp.mv.xml", [](std::string t) { return t.substr(0, t.size() / 3); }},
        {"a parameters document of another kind", "parameters.mv.xml",
         [](std::string) { return std::string("<Other/>"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so damages do not add up and each refusal has a single
        // cause.
        const fs::path bundle = copyBundle(exportedDesigns().tone);
        ASSERT_FALSE(bundle.empty());
        if (c.damage)
            writeResource(bundle, c.document, c.damage(readResource(bundle, c.document)));
        else
            fs::remove(bundle / "Contents" / "Resources" / c.document);

        {
            // This block ends before the copy is deleted, so the library is unloaded while its
            // file still exists.
            Library library(bundle);
            // The library must load and give its factory in spite of the damage; only
            // createInstance may refuse.
            ASSERT_TRUE(library.loaded()) << library.error();
            vorn::api::IPluginFactory* factory = library.factory();
            ASSERT_NE(factory, nullptr);
            // Starts as a non-null value, so that the null expected below shows that
            // createInstance cleared it.
            void* object = reinterpret_cast<void*>(1);
            EXPECT_EQ(factory->createInstance("Tone", 0, &object), -1);
            EXPECT_EQ(object, nullptr);
        }
        fs::remove_all(bundle.parent_path()); // each copy carries the whole binary
    }
}

TEST_F(VornRuntimeTest, AWireIntoAnOutputInTheEnginePatchIsRefusedAndTheRestPlays)
{
    // A tone into a delay and into the output of a feedback delay: taken as its destination, the delay's
    // input was left without a buffer.
    for (const std::string delay : {"Delay", "Delay2"})
    {
        SCOPED_TRACE(delay);
        const fs::path bundle = copyBundle(exportedDesigns().tone);
        ASSERT_FALSE(bundle.empty());
        // Module 4 is the tone. Its pin 0 is wired to pin 0 of the delay, module 5, and to pin 1
        // of the feedback delay, module 6, which is an output. Only the second wire is to be
        // refused.
        std::string patch = "<Document><DSP><Module Type=\"Container\" Id=\"1\"><Modules><Module Type=\"1 KHz Tone\" "
                            "Id=\"4\"/><Module Type=\"" + delay +
                            "\" Id=\"5\"/><Module Type=\"Feedback Delay\" Id=\"6\"/></Modules><Lines><Line From=\"4\" "
                            "FromPin=\"0\" To=\"5\" ToPin=\"0\"/><Line From=\"4\" FromPin=\"0\" To=\"6\" ToPin=\"1\"/>"
                            "</Lines></Module></DSP></Document>";
        // The runtime refuses a plain-text patch, as the damaged-document test shows, so the
        // replacement is scrambled in place before it is written.
        Scramble(patch);
        writeResource(bundle, "dsp.mv.xml", patch);
        {
            Library library(bundle);
            ASSERT_TRUE(library.loaded()) << library.error();
            // The capture spans creating, opening and running. The results are kept in variables
            // and asserted only after the capture has ended, so a fatal failure cannot return with
            // stderr still redirected.
            testing::internal::CaptureStderr();
            Instance instance(library.factory(), "Tone", 48000.0f, 64);
            const bool created = instance.created();
            // Opening is skipped when there is no processor; -1 then fails the check for 0 below.
            const int32_t opened = created ? instance.open() : -1;
            // 4800 frames are 75 blocks. The samples are not examined: the point is that the delay
            // processes with its input connected.
            if (opened == 0)
                instance.run(4800, {outL, outR});
            const std::string printed = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(created);
            EXPECT_EQ(opened, 0);
            EXPECT_NE(printed.find("DSP patch: refused the wire from module 4 pin 0 to module 6 pin 1, which ends at "
                                   "an output\n"),
                      std::string::npos)
                << printed;
        }
        fs::remove_all(bundle.parent_path());
    }
}

TEST_F(VornRuntimeTest, TheFactoryMakesOnlyTheAudioPartOfItsOwnId)
{
    Library library(copyBundle(exportedDesigns().tone));
    vorn::api::IPluginFactory* factory = library.factory();
    ASSERT_NE(factory, nullptr);
    void* object = nullptr;
    EXPECT_EQ(factory->createInstance("Other", 0, &object), -1);
    // The right id with 2 in place of 0 is refused as well, so both arguments have to match.
    EXPECT_EQ(factory->createInstance("Tone", 2, &object), -1);
    // Both refusals leave the pointer null.
    EXPECT_EQ(object, nullptr);
    // The counter-check: the same factory does make the processor when both arguments are right.
    // The temporary is released at the end of this statement, before the library goes.
    EXPECT_TRUE(Instance(factory, "Tone", 48000.0f, 64).created());
}

namespace
{
// Pins of the "Gain" descriptor: "Out", the six host values, the parameter "Level".
constexpr int32_t gainOut = 0;
// Pin 0 is the output and pins 1 to 6 are the host values, so the first parameter is 7.
constexpr int32_t levelPin = 7;
// Pins of the "Keys" descriptor: "Gate", "MIDI In", the six host values.
constexpr int32_t gateOut = 0;
// Directly after the single output; unlike in "Gain", the host values come behind it.
constexpr int32_t midiIn = 1;

// The level of a stretch of samples, copied out because rms only takes a start. The caller keeps
// first + count within the recording; it is not checked here.
double blockLevel(const std::vector<float>& samples, size_t first, size_t count)
{
    return rms(std::vector<float>(samples.begin() + static_cast<long>(first),
                                  samples.begin() + static_cast<long>(first + count)));
}

/// The first sample from `from` on whose magnitude passes the threshold, or -1.
int64_t firstAbove(const std::vector<float>& samples, size_t from, float threshold)
{
    // Strictly above: a sample equal to the threshold does not count. A start at or past the end
    // gives -1, so callers that expect -1 also have to know that samples were recorded there.
    for (size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return static_cast<int64_t>(i);
    return -1;
}
} // namespace

TEST_F(VornRuntimeTest, TheParameterPinSetsTheExportedParameterFromItsBlockOn)
{
    Library library(copyBundle(exportedDesigns().gain));
    Instance gain(library.factory(), "Gain", 48000.0f, 64);
    ASSERT_TRUE(gain.created());
    ASSERT_EQ(gain.open(), 0);

    gain.run(4800, {gainOut}); // the descriptor's default (0.8)
    // The second half of the first run, samples 2400 to 4799, when the start is over.
    const double atDefault = blockLevel(gain.outputs[0], 2400, 2400);
    // Offset 0 of the next block, which is sample 4800 of the recording.
    gain.setFloat(levelPin, 0, 0.0f);
    gain.run(4800, {gainOut});
    gain.setFloat(levelPin, 0, 1.0f);
    gain.run(4800, {gainOut});

    // The three runs lie end to end: the default in 0 to 4799, the value 0 in 4800 to 9599, the
    // value 1 in 9600 to 14399.
    const auto& out = gain.outputs[0];
    EXPECT_GT(atDefault, 0.05);
    // The block in which the 0 arrives is left out, so the change may take up to 64 samples; from
    // 4864 on there must be silence.
    EXPECT_LT(blockLevel(out, 4800 + 64, 4800 - 64), 1e-6) << "0 silences from the block it arrives in";
    const double atOne = blockLevel(out, 9600 + 2400, 2400);
    // The ratio should be 1 / 0.8 = 1.25. Comparing the two levels makes the oscillator's own
    // level cancel out.
    EXPECT_NEAR(atOne / atDefault, 1.0 / 0.8, 0.05) << "1 restores the full level";
}

// Notes from the host as 64-bit MIDI 2.0 channel-voice packets, then as MIDI 1.0 bytes.
TEST_F(VornRuntimeTest, ANoteThroughMidiInStartsAndReleasesTheVoiceAtItsSample)
{
    Library library(copyBundle(exportedDesigns().keys));
    Instance keys(library.factory(), "Keys", 48000.0f, 64);
    ASSERT_TRUE(keys.created());
    ASSERT_EQ(keys.open(), 0);

    // One block without events, so that the note does not fall into the very first block and its
    // offset counts from sample 64.
    keys.run(64, {gateOut});
    keys.sendMidi(midiIn, 36, {0x40, 0x90, 60, 0, 0xC9, 0x00, 0, 0}); // note-on at sample 64 + 36 = 100
    // 14 blocks, which bring the recording to sample 960, where the next offset starts counting.
    keys.run(896, {gateOut});
    keys.sendMidi(midiIn, 40, {0x40, 0x80, 60, 0, 0x80, 0x00, 0, 0}); // note-off at sample 960 + 40 = 1000
    // 16 full blocks and one of 16 frames bring the total to 64 + 896 + 1040 = 2000.
    keys.run(1040, {gateOut});

    // A reference to the vector, not a copy: the later runs append to it, and it stays valid
    // because they name the same single output.
    const auto& gate = keys.outputs[0];
    ASSERT_EQ(gate.size(), 2000u);
    EXPECT_EQ(firstAbove(gate, 0, 0.01f), 100) << "the voice starts at the note's sample";
    // The last sample before the release at 1000: the gate is held right up to it.
    EXPECT_GT(gate[999], 0.01f);
    EXPECT_EQ(firstAbove(gate, 1000, 0.01f), -1) << "the note-off released it at its sample";

    // A host that speaks MIDI 1.0 is heard too: its bytes become MIDI 2.0 at the plug-in's input.
    keys.sendMidi(midiIn, 0, {0x90, 62, 100});
    // The recording stood at 2000, so offset 0 is sample 2000, and this run ends at 2640, where
    // the note-off below takes effect.
    keys.run(640, {gateOut});
    keys.sendMidi(midiIn, 0, {0x80, 62, 0});
    keys.run(640, {gateOut});
    EXPECT_EQ(firstAbove(gate, 2000, 0.01f), 2000) << "the note-on starts the voice at its sample";
    // The last sample held before the second release.
    EXPECT_GT(gate[2639], 0.01f);
    EXPECT_EQ(firstAbove(gate, 2640, 0.01f), -1) << "the note-off released it at its sample";
}

TEST_F(VornRuntimeTest, TwoInstancesRunApartAndUnloadingLeavesNoThread)
{
    // Counted before the library is loaded, so that a thread it starts and leaves running shows up
    // in the count at the end.
    const int threadsBefore = threadCount();
    auto library = std::make_unique<Library>(copyBundle(exportedDesigns().gain));
    // On the heap so that it can be destroyed in the middle of the test while the other instance
    // goes on.
    auto quiet = std::make_unique<Instance>(library->factory(), "Gain", 48000.0f, 64);
    // From the same loaded library as the first, so state the two shared by mistake could make the
    // quiet one sound or the loud one fall silent.
    Instance loud(library->factory(), "Gain", 48000.0f, 64);
    ASSERT_TRUE(quiet->created() && loud.created());
    ASSERT_EQ(quiet->open(), 0);
    ASSERT_EQ(loud.open(), 0);
    quiet->setFloat(levelPin, 0, 0.0f);
    loud.setFloat(levelPin, 0, 1.0f);
    quiet->run(4800, {gainOut});
    loud.run(4800, {gainOut});
    // Leaves out the first block, in which the 0 arrives.
    EXPECT_LT(rms(quiet->outputs[0], 64), 1e-6);
    EXPECT_GT(rms(loud.outputs[0], 2400), 0.05);

    quiet.reset();
    loud.run(4800, {gainOut});
    // Measured over both runs together, 9600 samples, so the tone is followed across the moment
    // the other instance went.
    EXPECT_NEAR(frequency(loud.outputs[0], 48000.0f), 440.0, 1.0);
    // Only the samples made after the other instance was destroyed.
    EXPECT_GT(blockLevel(loud.outputs[0], 4800, 4800), 0.05) << "still playing after the other went";

    // The processor has to be released before the library is unloaded, but this variable lives
    // until the end of the test. It is therefore destroyed by hand and an empty Instance is built
    // in its place, which the automatic destructor can then end without calling unloaded code.
    loud.~Instance();
    new (&loud) Instance(nullptr, "", 48000.0f, 64); // nothing left for the scope's end to release
    EXPECT_TRUE(library->unload());
    EXPECT_EQ(threadCount(), threadsBefore);
}

namespace
{
/// What the processor did in its blocks on a thread of the host's own that an audio thread must not
/// (empty when nothing); the test thread waits meanwhile.
std::string audioThreadFaults(const std::function<void()>& blocks)
{
    // Drops what was recorded before, so that the findings belong to these blocks alone.
    audio_thread_detector::reset();
    std::thread host(blocks);
    // The findings are read only after the thread has ended, so nothing is still being recorded
    // meanwhile.
    host.join();
    // Returning the description as text lets a test compare with an empty string and print the
    // faults when it fails.
    return audio_thread_detector::findings().total() == 0 ? std::string() : audio_thread_detector::describe();
}
} // namespace

TEST_F(VornRuntimeTest, BlocksOnAFreshHostThreadAllocateNothing)
{
    // The first block on a new thread is where a thread_local of the library would have the loader
    // allocate its TLS block; notes and values take events and payloads from the engine's pools.
    Library keysLibrary(copyBundle(exportedDesigns().keys));
    // Each instance is declared after its own library and so is destroyed before it.
    Instance keys(keysLibrary.factory(), "Keys", 48000.0f, 64);
    Library gainLibrary(copyBundle(exportedDesigns().gain));
    Instance gain(gainLibrary.factory(), "Gain", 48000.0f, 64);
    ASSERT_TRUE(keys.created() && gain.created());
    ASSERT_EQ(keys.open(), 0);
    ASSERT_EQ(gain.open(), 0);
    // Ten blocks on the test thread before watching begins: what the processors do only in their
    // first blocks is not counted, which leaves the effect of the new thread.
    keys.run(640, {gateOut});
    gain.run(640, {gainOut});
    keys.watchAudioCalls();
    gain.watchAudioCalls();

    // Queuing an event allocates in the host, but outside the scope that run puts around process,
    // so only the processor's own work is marked as the audio call.
    EXPECT_EQ(audioThreadFaults([&] {
                  keys.sendMidi(midiIn, 10, {0x40, 0x90, 60, 0, 0xC9, 0x00, 0, 0});
                  keys.run(640, {gateOut});
                  keys.sendMidi(midiIn, 20, {0x40, 0x80, 60, 0, 0x80, 0x00, 0, 0});
                  keys.run(640, {gateOut});
              }),
              "");
    // The note starts at sample 640 + 10 = 650 and ends at 1280 + 20 = 1300, so sample 740 lies
    // within it. Without this check a note that was ignored could pass as free of faults.
    EXPECT_GT(keys.outputs[0][640 + 100], 0.01f) << "the note played";
    // A second new thread, so the other library also meets a thread it has not run on before.
    EXPECT_EQ(audioThreadFaults([&] {
                  gain.setFloat(levelPin, 0, 0.5f);
                  gain.run(640, {gainOut});
              }),
              "");
}

TEST_F(VornRuntimeTest, TheModuleScanFindsTheExportAndTheEnginePlaysIt)
{
    const fs::path copy = copyBundle(exportedDesigns().tone);
    ASSERT_FALSE(copy.empty());
    // Scans the folder around the copy, so the bundle is found by its extension and not by a path
    // given to the engine.
    ModuleFactory_Editor::Instance().ScanFolder(copy.parent_path(), ".vorn", L"", false);
    // The exported design registers under its own id, the same one the factory takes, and can then
    // stand in a patch like any other module.
    Module_Info* description = CModuleFactory::Instance()->GetById(L"Tone");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->ModuleTechnology(), 3);

    namespace p = engine_test::patch;
    engine_test::EngineHarness engine(48000.0f, 64);
    // Each output of the export goes to a recorder of its own: pin 0 to module 3 and pin 1 to
    // module 4.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Tone", 2) + p::module("Test Recorder", 3) +
                                                    p::module("Test Recorder", 4)) +
                                         p::lines(p::line(2, 0, 3, 0) + p::line(2, 1, 4, 0)))));
    engine.open();
    for (int done = 0; done < 48000; done += 64)
        engine.process(64);
    for (int recorder : {3, 4})
    {
        const auto& samples = engine.module<engine_test::TestRecorder>(recorder)->samples;
        EXPECT_NEAR(frequency(samples, 48000.0f), 440.0, 1.0);
        // An absolute tolerance here, against the plain oscillator's level; both measurements skip
        // the first 4800 samples.
        EXPECT_NEAR(rms(samples, 4800), oscillatorLevel(48000.0f), 0.01);
    }
}

namespace
{
// The one output of the "Plugged" descriptor.
constexpr int32_t pluggedOut = 0;

// The module file is a bundle within the bundle, laid out like the outer one: the program file
// repeats its folder's name.
fs::path pluggedModuleFile(const fs::path& bundle)
{
    return bundle / "Contents" / "PlugIns" / "RuntimeTone.mvm" / "Contents" / "x86_64-linux" / "RuntimeTone.mvm";
}

// Makes the database name another file for the module. It returns void because ASSERT_NE needs
// that; a failed assertion leaves only this function, but the test still counts as failed.
void nameModuleFile(const fs::path& bundle, const std::string& file)
{
    std::string database = readResource(bundle, "database.mv.xml");
    const std::string exported = "imbeddedFilename=\"RuntimeTone.mvm\"";
    const size_t at = database.find(exported);
    ASSERT_NE(at, std::string::npos);
    writeResource(bundle, "database.mv.xml", database.replace(at, exported.size(), "imbeddedFilename=\"" + file + "\""));
}
} // namespace

TEST_F(VornRuntimeTest, ADesignUsingAModuleFilePlaysItFromTheBundlesOwnPlugIns)
{
    const fs::path bundle = copyBundle(exportedDesigns().plugged);
    // Establishes that the export packed the module file, and at the very path that the damage
    // cases below change.
    ASSERT_TRUE(fs::is_regular_file(pluggedModuleFile(bundle)));
    Library library(bundle);
    ASSERT_TRUE(library.loaded()) << library.error();
    Instance instance(library.factory(), "Plugged", 48000.0f, 64);
    ASSERT_TRUE(instance.created());
    ASSERT_EQ(instance.open(), 0);
    instance.run(48000, {pluggedOut});
    EXPECT_NEAR(frequency(instance.outputs[0], 48000.0f), 440.0, 1.0);
    // A sine with peak 0.5 has the level 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(rms(instance.outputs[0], 4800), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(VornRuntimeTest, AMissingOrBrokenModuleFileRefusesTheProcessor)
{
    struct Case
    {
        const char* what;
        void (*damage)(const fs::path& bundle);
    };
    // The last two cases leave the module file whole and change only its name in the database. The
    // parent-folder name, taken from PlugIns, even leads back to the bundle's own file, and is
    // refused all the same.
    const Case cases[] = {
        {"the module file removed", [](const fs::path& b) { fs::remove(pluggedModuleFile(b)); }},
        {"the module bundle removed", [](const fs::path& b) { fs::remove_all(b / "Contents" / "PlugIns"); }},
        {"the module file truncated", [](const fs::path& b) { fs::resize_file(pluggedModuleFile(b), 100); }},
        {"the module file not a library",
         [](const fs::path& b) { std::ofstream(pluggedModuleFile(b), std::ios::trunc) << "not a library"; }},
        // A working module file, but not the bundle's own: never loaded.
        {"the database naming a file elsewhere",
         [](const fs::path& b) { nameModuleFile(b, MORVALENT_RUNTIME_FIXTURES "RuntimeTone.mvm"); }},
        {"the database naming a file through a parent folder",
         [](const fs::path& b) { nameModuleFile(b, "../PlugIns/RuntimeTone.mvm"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path bundle = copyBundle(exportedDesigns().plugged);
        ASSERT_FALSE(bundle.empty());
        // Applied before the library is loaded, so the runtime never sees the undamaged copy.
        c.damage(bundle);
        {
            Library library(bundle);
            ASSERT_TRUE(library.loaded()) << library.error();
            vorn::api::IPluginFactory* factory = library.factory();
            ASSERT_NE(factory, nullptr);
            void* object = reinterpret_cast<void*>(1);
            // From here until the output is fetched there are only EXPECT checks, so the capture
            // always gets ended.
            testing::internal::CaptureStderr();
            EXPECT_EQ(factory->createInstance("Plugged", 0, &object), -1);
            // The message has to name the module file, which ties the refusal to it and not to
            // some other fault in the copy.
            EXPECT_NE(testing::internal::GetCapturedStderr().find("RuntimeTone.mvm"), std::string::npos);
            EXPECT_EQ(object, nullptr);
        }
        // Done after the block above has unloaded the library.
        fs::remove_all(bundle.parent_path());
    }
}
