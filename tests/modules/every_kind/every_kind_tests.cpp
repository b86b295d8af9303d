// Every module kind the programs can build, fed an extreme value on one input at a
// time: a normal signal, then one block of 1e30, -1e30, +inf, -inf or NaN, then the
// normal signal again. Outside that block its outputs must stay finite (inside it a
// module may hand on what it is given sample by sample, as a wire, a sum or a
// rectifier does), and one second after the normal signal is back they must be
// those of a twin that never saw the extreme. Inputs are driven streaming (a slow
// sine) and static (a constant, as a typed value arrives); each subject has its
// twin of the same drive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/MvException.h"
#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "every_kind/poison_modules.h"
#include "foundation/conversion.h"
#include "fuzz/FuzzStartup.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
namespace p = engine_test::patch;
using every_kind::PoisonProbe;
using every_kind::PoisonSource;

constexpr float rate = 44100.0f;
constexpr int block = 96;
constexpr int warmBlocks = 115;      // a quarter second of the normal signal first
constexpr int blocksPerSecond = 460; // a little over one second
constexpr int checkBlocks = 46;      // then a tenth of a second compared
const std::vector<float> extremes = {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
constexpr int64_t poisonStart = int64_t{warmBlocks} * block;
constexpr int64_t poisonEnd = poisonStart + block;
constexpr int64_t checkFrom = poisonEnd + int64_t{blocksPerSecond} * block;
constexpr int totalBlocks = warmBlocks + 1 + blocksPerSecond + checkBlocks;

/// How a kind's output one second after the extreme is held against its twin's.
enum class Compare
{
    samples,    ///< sample for sample, within 2e-3 (20 mV)
    level,      ///< the same rms within 5 %: the kind keeps a phase of its own
    alive,      ///< moving when the twin's moves: the kind keeps a count, a held value or its own numbers
    finiteOnly, ///< finite is all: the kind repeats or glides from what it was given for longer
};

/// The kinds that remember longer than a second on purpose, and why.
struct Memory
{
    const char* kind;
    Compare compare;
    const char* reason;
};
const Memory longerMemory[] = {
    {"Oscillator", Compare::level, "free-running phase: a block at another pitch moves it for good"},
    {"Phase Dist Osc", Compare::level, "free-running phase"},
    {"Binary Counter", Compare::alive, "counts clock edges; the extreme block can be one edge more"},
    {"Decade Counter", Compare::alive, "counts clock edges"},
    {"Step Counter", Compare::alive, "counts clock edges"},
    {"Step Counter2", Compare::alive, "counts clock edges"},
    {"Shift Register", Compare::alive, "shifts in what each clock edge samples"},
    {"MV StepSequencer2", Compare::alive, "steps on clock edges"},
    {"MV StepSequencer3", Compare::alive, "steps on clock edges"},
    {"Sample and Hold", Compare::alive, "holds what its last edge sampled"},
    {"Delay", Compare::finiteOnly, "the line and its feedback give back what went in, pass after pass"},
    {"Delay2", Compare::finiteOnly, "the line and its feedback give back what went in, pass after pass"},
    {"FloatToVolts", Compare::finiteOnly,
     "glides to each new value over 31 ms; a value every block restarts the glide where it is, so the way "
     "back from 1e30 takes seconds"},
};

const Memory* memoryOf(const std::string& kind)
{
    for (const Memory& memory : longerMemory)
        if (kind == memory.kind)
            return &memory;
    return nullptr;
}

struct Kind
{
    std::string id;      ///< as in the database
    std::string escaped; ///< as in a patch's attribute
};

void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.id;
}

/// The kinds of the programs' database that the engine builds (the recorder aside: it writes files).
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> found = [] {
        fuzz::startAsThePrograms();
        std::vector<Kind> list;
        for (const auto& [id, description] : CModuleFactory::Instance()->modules())
        {
            const std::string name = WStringToUtf8(id);
            if (name.empty() || !description || fuzz::kindWritesFiles(name))
                continue;
            if (std::unique_ptr<ug_base>(description->BuildSynthOb()))
                list.push_back({name, fuzz::escapedAttribute(name)});
        }
        return list;
    }();
    return found;
}

/// `<Plug AutoCopy>` twice for every auto-duplicated pin of the kind, as a document with two wired copies has.
std::string autoCopies(const std::string& kind)
{
    std::string plugs;
    Module_Info* description = CModuleFactory::Instance()->GetById(Utf8ToWstring(kind));
    if (!description)
        return plugs;
    for (const auto& [id, pin] : description->dspPins)
        if (pin && (pin->GetFlags() & IO_FLAGS::AUTO_DUPLICATE))
            plugs += "<Plug AutoCopy=\"" + std::to_string(id) + "\"/><Plug AutoCopy=\"" + std::to_string(id) + "\"/>";
    return plugs;
}

struct PinShape
{
    int index;
    EDirection direction;
    EPlugDataType datatype;
};

bool isSignal(EPlugDataType datatype)
{
    return datatype == DT_AUDIO || datatype == DT_FLOAT;
}

/// The pins a module of the kind has once built with its auto-copied pins; empty when it does not build.
std::vector<PinShape> shapeOf(const Kind& kind, const std::string& plugs)
{
    engine_test::EngineHarness engine(rate, block);
    try
    {
        if (!engine.build(p::document(p::modules(p::module(kind.escaped, 2, plugs.empty() ? "" : p::plugs(plugs))))))
            return {};
    }
    catch (const MvException&)
    {
        return {};
    }
    std::vector<PinShape> shape;
    if (ug_base* module = engine.module(2))
        for (const UPlug* pin : module->plugs)
            shape.push_back({pin->getPlugIndex(), pin->Direction, pin->DataType});
    return shape;
}

struct Instance
{
    int handle;
    bool streaming;
    int poisonedPin; ///< -1 for a twin
    float extreme;
};

std::string describe(const Instance& instance)
{
    if (instance.poisonedPin < 0)
        return instance.streaming ? "streaming twin" : "static twin";
    char text[96];
    std::snprintf(text, sizeof text, "%g on pin %d, %s", static_cast<double>(instance.extreme), instance.poisonedPin,
                  instance.streaming ? "streaming" : "static");
    return text;
}

float rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

bool moves(const std::vector<float>& samples)
{
    return std::any_of(samples.begin(), samples.end(), [&](float x) { return x != samples.front(); });
}

class EveryKind : public testing::TestWithParam<Kind>
{
};

std::string testName(const testing::TestParamInfo<Kind>& info)
{
    std::string name;
    for (const char c : info.param.id)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}
} // namespace

TEST_P(EveryKind, ComesBackFromExtremeValuesOnEveryInput)
{
    every_kind::registerPoisonModules();
    const Kind& kind = GetParam();
    const std::string plugs = autoCopies(kind.id);
    const std::vector<PinShape> shape = shapeOf(kind, plugs);
    std::vector<int> inputs;
    std::vector<int> outputs;
    for (const PinShape& pin : shape)
        if (isSignal(pin.datatype))
            (pin.direction == DR_IN ? inputs : outputs).push_back(pin.index);
    if (inputs.empty() || outputs.empty())
        return; // nothing to feed or to watch: MIDI, text and patch-wiring kinds

    // Twins first, then one subject per input and drive.
    std::vector<Instance> instances = {{100, true, -1, 0.0f}, {101, false, -1, 0.0f}};
    for (const int pin : inputs)
        for (const float extreme : extremes)
            for (const bool streaming : {true, false})
                instances.push_back({200 + static_cast<int>(instances.size()), streaming, pin, extreme});

    constexpr int normalStreaming = 10;
    constexpr int normalStatic = 11;
    auto poisonSource = [](const Instance& instance) { return 1000 + instance.handle; };
    auto probe = [](const Instance& instance, size_t output) { return 100000 + 100 * instance.handle + static_cast<int>(output); };

    const std::string source = WStringToUtf8(every_kind::poisonSourceId);
    const std::string probeKind = WStringToUtf8(every_kind::poisonProbeId);
    std::string modules = p::module(source, normalStreaming) + p::module(source, normalStatic);
    std::string lines;
    for (const Instance& instance : instances)
    {
        modules += p::module(kind.escaped, instance.handle, plugs.empty() ? "" : p::plugs(plugs));
        if (instance.poisonedPin >= 0)
            modules += p::module(source, poisonSource(instance));
        for (const int pin : inputs)
        {
            const bool audio = shape[static_cast<size_t>(pin)].datatype == DT_AUDIO;
            const int from = pin == instance.poisonedPin ? poisonSource(instance)
                                                         : (instance.streaming ? normalStreaming : normalStatic);
            lines += p::line(from, audio ? 0 : 1, instance.handle, pin);
        }
        for (size_t j = 0; j < outputs.size(); ++j)
        {
            const bool audio = shape[static_cast<size_t>(outputs[j])].datatype == DT_AUDIO;
            modules += p::module(probeKind, probe(instance, j));
            lines += p::line(instance.handle, outputs[j], probe(instance, j), audio ? 0 : 1);
        }
    }

    engine_test::EngineHarness engine(rate, block);
    ASSERT_TRUE(engine.build(p::document(p::modules(modules) + p::lines(lines))));
    auto setUp = [&](int handle, bool streaming, const std::vector<float>& poisons) {
        auto* made = engine.module<PoisonSource>(handle);
        ASSERT_NE(made, nullptr);
        made->streaming = streaming;
        made->blockSize = block;
        made->poisonStart = poisonStart;
        made->poisons = poisons;
    };
    setUp(normalStreaming, true, {});
    setUp(normalStatic, false, {});
    for (const Instance& instance : instances)
    {
        if (instance.poisonedPin >= 0)
            setUp(poisonSource(instance), instance.streaming, {instance.extreme});
        for (size_t j = 0; j < outputs.size(); ++j)
        {
            auto* watcher = engine.module<PoisonProbe>(probe(instance, j));
            ASSERT_NE(watcher, nullptr);
            watcher->readsFloat = shape[static_cast<size_t>(outputs[j])].datatype == DT_FLOAT;
            watcher->keepFrom = checkFrom;
            watcher->excusedFrom = poisonStart;
            watcher->excusedTo = poisonEnd;
        }
    }
    engine.open();
    for (int b = 0; b < totalBlocks; ++b)
        engine.process(block);

    const Memory* memory = memoryOf(kind.id);
    const Compare compare = memory ? memory->compare : Compare::samples;
    SCOPED_TRACE(memory ? memory->reason : "remembers nothing past a second");
    for (const Instance& instance : instances)
    {
        const Instance& twin = instances[instance.streaming ? 0 : 1];
        for (size_t j = 0; j < outputs.size(); ++j)
        {
            SCOPED_TRACE("output pin " + std::to_string(outputs[j]) + ", " + describe(instance));
            const PoisonProbe& heard = *engine.module<PoisonProbe>(probe(instance, j));
            const PoisonProbe& fresh = *engine.module<PoisonProbe>(probe(twin, j));
            EXPECT_EQ(heard.nonFiniteOutside, 0) << "first at sample " << heard.firstNonFinite << ", last at "
                                                 << heard.lastNonFinite << "; the extreme block is " << poisonStart
                                                 << " to " << poisonEnd;
            if (instance.poisonedPin < 0)
                continue;
            ASSERT_EQ(heard.kept.size(), fresh.kept.size());
            switch (compare)
            {
            case Compare::samples:
            {
                size_t worst = 0;
                float difference = 0.0f;
                for (size_t s = 0; s < heard.kept.size(); ++s)
                {
                    const float d = std::fabs(heard.kept[s] - fresh.kept[s]);
                    if (!(d <= difference))
                    {
                        difference = d;
                        worst = s;
                    }
                }
                EXPECT_LE(difference, 2e-3f)
                    << "at sample " << checkFrom + static_cast<int64_t>(worst) << ": " << heard.kept[worst]
                    << " where the twin has " << fresh.kept[worst];
                break;
            }
            case Compare::level:
                EXPECT_NEAR(rms(heard.kept), rms(fresh.kept), 0.05f * rms(fresh.kept) + 1e-4f);
                break;
            case Compare::alive:
                if (moves(fresh.kept))
                {
                    EXPECT_TRUE(moves(heard.kept)) << "stuck at " << heard.kept.front();
                }
                break;
            case Compare::finiteOnly:
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramKinds, EveryKind, testing::ValuesIn(kinds()), testName);

// A kind renamed or gone would leave its entry behind, and a new kind of that name unchecked.
TEST(EveryKindMemory, EveryKindOfTheTableIsOneTheProgramsBuild)
{
    for (const Memory& memory : longerMemory)
        EXPECT_TRUE(std::any_of(kinds().begin(), kinds().end(), [&](const Kind& kind) { return kind.id == memory.kind; }))
            << memory.kind;
}
