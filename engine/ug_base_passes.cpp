// Module base: the passes that run over the wired graph before it opens —
// polyphony marking, voice numbering, voice adders, upstream flags and latency
// compensation.

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/FeedbackTrace.h"
#include "engine/IAdderModule.h"
#include "engine/ILatencyAdjuster.h"
#include "engine/IMvAudioMaster.h"
#include "engine/ParameterHookup.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int voiceMuteInput = 0;
constexpr int voiceMuteOutput = 2;
constexpr int voiceMuteLegacyMode = 3;
constexpr int adderOutput = 0;
constexpr int adderInput = 1;
constexpr int adjusterInput = 0;
constexpr int adjusterOutput = 1;

/// A module built from the database by id, or null when the kind is missing or builds nothing.
ug_base* buildById(const wchar_t* id)
{
    // The caller must delete a result it does not put to use, as InsertLatencyAdjuster does.
    Module_Info* description = CModuleFactory::Instance()->GetById(id);
    return description ? description->BuildSynthOb() : nullptr;
}

/// Calls `visit` with each pin connected to a pin of `direction` of the module. The lists are indexed, not
/// iterated, so that a module that rewires during the walk cannot break it.
template <class Visit>
void forEachConnection(const ug_base& module, EDirection direction, Visit&& visit)
{
    for (size_t p = 0; p < module.plugs.size(); ++p)
    {
        UPlug* pin = module.plugs[p];
        if (pin->Direction != direction)
            continue;
        for (size_t c = 0; c < pin->connections.size(); ++c)
            visit(pin->connections[c]);
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Flags

void ug_base::SetPolyphonic(bool polyphonic) noexcept
{
    if (polyphonic)
        flags |= UgFlags::POLYPHONIC;
    else
        flags &= ~UgFlags::POLYPHONIC;
}

void ug_base::SetPPDownstreamFlag(bool marked) noexcept
{
    if (marked)
        flags |= UgFlags::POLYPHONIC_DOWNSTREAM;
    else
        flags &= ~UgFlags::POLYPHONIC_DOWNSTREAM;
}

bool ug_base::isFeedbackModule() const noexcept
{
    return moduleType && (moduleType->flags & CF_FLAGS::FEEDBACK) != 0;
}

// ---------------------------------------------------------------------------
// Polyphony marking and voice numbers

bool ug_base::PPGetActiveFlag()
{
    // Both bits must be set on the same input; one bit on each of two pins does not count.
    constexpr uint16_t activeAndPolyphonic = PF::PP_ACTIVE | PF::POLYPHONIC;
    for (const UPlug* pin : plugs)
        if (pin->Direction == DR_IN && (pin->flags & activeAndPolyphonic) == activeAndPolyphonic)
            return true;
    return false;
}

// Marks this module and what it feeds as downstream of a polyphonic source, depth first. Returns
// null on success. When the path leads back to a polyphonic source it returns a new trace, to
// which each caller on the way back adds its own wire, so the lines run from the closing wire back
// to the start. The trace belongs to whoever receives it in the end.
FeedbackTrace* ug_base::PPSetDownstream()
{
    // Already marked, so its receivers have been or are being visited; this also ends loops that
    // contain no polyphonic source.
    if (flags & UgFlags::POLYPHONIC_DOWNSTREAM)
        return nullptr;
    // An aggregator sums the voices, so polyphony ends here. It gets no downstream mark, which
    // keeps PPSetUpstream from making it polyphonic or going further up through it.
    if (flags & UgFlags::POLYPHONIC_AGGREGATOR)
    {
        flags |= UgFlags::POLYPHONY_END;
        return nullptr;
    }
    flags |= UgFlags::POLYPHONIC_DOWNSTREAM;

    bool hasSignalOutput = false;
    for (size_t p = 0; p < plugs.size(); ++p)
    {
        UPlug* output = plugs[p];
        if (output->Direction != DR_OUT || output->DataType == DT_MIDI)
            continue;
        hasSignalOutput = true;
        // Marking never rewires, but index the list so a module that does cannot break the walk.
        for (size_t d = 0; d < output->connections.size(); ++d)
        {
            UPlug* destination = output->connections[d];
            ug_base* receiver = destination->UG();
            if (receiver->flags & UgFlags::POLYPHONIC_SOURCE)
            {
                auto* trace = new FeedbackTrace(FeedbackTrace::polyphonicLoop);
                trace->AddLine(output, destination);
                return trace;
            }
            if (FeedbackTrace* trace = destination->PPSetDownstream())
            {
                trace->AddLine(output, destination);
                return trace;
            }
            // The end mark travels back as the recursion unwinds: with A feeding B and B feeding
            // C, a mark on C is taken over by B and then by A.
            if (receiver->flags & UgFlags::POLYPHONY_END)
                flags |= UgFlags::POLYPHONY_END;
        }
    }
    // With no outputs, or MIDI outputs alone, there is no signal to carry the voices further.
    if (!hasSignalOutput)
        flags |= UgFlags::POLYPHONY_END;
    return nullptr;
}

// Makes polyphonic those modules that feed this one and were marked by PPSetDownstream, which must
// therefore have run first. The flag is set before the sources are visited, so a loop ends at the
// first module met twice.
void ug_base::PPSetUpstream()
{
    if ((flags & UgFlags::POLYPHONIC_DOWNSTREAM) == 0 || (flags & UgFlags::POLYPHONIC))
        return;
    SetPolyphonic(true);
    forEachConnection(*this, DR_IN, [](UPlug* source) { source->UG()->PPSetUpstream(); });
}

// Overwrites whatever number was there, unlike AdoptVoiceNumber, which merges.
void ug_base::SetPPVoiceNumber(int voice)
{
    SetPolyphonic(true);
    pp_voice_num = voice;
}

// A module reached by a second voice number gets 0 (shared by voices); the walk stops where the
// number is already known or an aggregator sums the voices.
bool ug_base::AdoptVoiceNumber(int voice) noexcept
{
    // The value -1 means no number yet. Reached by voice 3, a module goes from -1 to 3; reached by
    // 5 next, it goes to 0 and stays there. The number thus changes at most twice while voices
    // spread, which ends the recursion even in a loop.
    if (pp_voice_num == voice || pp_voice_num == 0 || (flags & UgFlags::POLYPHONIC_AGGREGATOR))
        return false;
    pp_voice_num = pp_voice_num == -1 ? voice : 0;
    return true;
}

// Spreads a voice number to the modules fed by this one, within the same container. The original
// number is passed on even where this module became 0, so that each receiver does its own merging.
void ug_base::PPPropogateVoiceNum(int voice)
{
    if (!AdoptVoiceNumber(voice))
        return;
    forEachConnection(*this, DR_OUT, [&](UPlug* destination) {
        ug_base* receiver = destination->UG();
        if (receiver->parent_container == parent_container)
            receiver->PPPropogateVoiceNum(voice);
    });
}

// The same spread towards the sources. It crosses container borders but does not follow MIDI
// wires.
void ug_base::PPPropogateVoiceNumUp(int voice)
{
    if (!AdoptVoiceNumber(voice))
        return;
    forEachConnection(*this, DR_IN, [voice](UPlug* source) {
        if (source->DataType != DT_MIDI)
            source->UG()->PPPropogateVoiceNumUp(voice);
    });
}

// ---------------------------------------------------------------------------
// Voice adders

void ug_base::InsertVoiceAdders()
{
    // Must run once polyphony is settled, because the flag decides both which modules are handled
    // and which of their wires need a sum. A wire to a module that is not polyphonic becomes
    // output, voice mute, adder, destination.
    if ((flags & UgFlags::POLYPHONIC) == 0 || (flags & UgFlags::NO_VOICE_ADDERS) || !parent_container)
        return;
    ug_container* container = parent_container;

    for (size_t p = 0; p < plugs.size(); ++p)
    {
        UPlug* output = plugs[p];
        if (output->Direction != DR_OUT || output->DataType == DT_MIDI)
            continue;
        // Rewiring changes the list: walk a copy, from the last destination to the first.
        const std::vector<UPlug*> destinations = output->connections;
        for (auto it = destinations.rbegin(); it != destinations.rend(); ++it)
        {
            UPlug* destination = *it;
            ug_base* receiver = destination->UG();
            // Polyphonic receivers process the voices separately, so their wire stays direct.
            if (receiver->flags & UgFlags::POLYPHONIC)
                continue;

            // The old wire goes first, so that the sum later finds the input free; connect would
            // otherwise join the two through an ordinary adder.
            output->DeleteConnection(destination);
            // The pin to be summed. It moves to the mute's output only once the mute is wired, so
            // a mute that cannot be built leaves the path without one but connected.
            UPlug* signal = output;

            if ((receiver->flags & UgFlags::VOICE_MONITOR_IGNORE) == 0)
            {
                if (ug_base* mute = buildById(L"MV Voice Mute"))
                {
                    if (IMvAudioMaster* master = container->AudioMaster())
                        master->AssignTemporaryHandle(mute);
                    // The mute sits before the sum and must work on voices separately.
                    // NO_VOICE_ADDERS keeps this method from treating the mute's own output when
                    // its turn comes.
                    mute->SetPolyphonic(true);
                    mute->flags |= UgFlags::NO_VOICE_ADDERS | (receiver->flags & UgFlags::POLYPHONY_END);
                    container->AddUG(mute);
                    mute->SetupWithoutCug();
                    if (container->legacyVoiceMutes())
                        if (UPlug* legacy = mute->GetPlug(voiceMuteLegacyMode))
                            legacy->SetDefault("1");
                    UPlug* muteIn = mute->GetPlug(voiceMuteInput);
                    UPlug* muteOut = mute->GetPlug(voiceMuteOutput);
                    if (muteIn && muteOut)
                    {
                        connect(output, muteIn);
                        signal = muteOut;
                    }
                }
            }

            if (destination->IsAdder())
            {
                // An input that belongs to an adder needs no second one; that adder becomes the
                // aggregator. Its proxy is cleared because connect would follow it to another pin.
                destination->SetProxy(nullptr);
                connect(signal, destination);
                receiver->flags |= UgFlags::POLYPHONY_END | UgFlags::POLYPHONIC_AGGREGATOR;
                continue;
            }

            ug_base* adder = container->InsertAdder(output->DataType);
            UPlug* sumIn = adder ? adder->GetPlug(adderInput) : nullptr;
            UPlug* sumOut = adder ? adder->GetPlug(adderOutput) : nullptr;
            if (!sumIn || !sumOut)
            {
                // No adder for this datatype: keep the signal connected rather than lose it.
                connect(signal, destination);
                continue;
            }
            connect(signal, sumIn);
            // The order matters: an old proxy would draw the sum away from the destination, and
            // the new one, set too early, would lead it back into the adder. Once set, it sends
            // later wires to the adder.
            destination->SetProxy(nullptr);
            connect(sumOut, destination);
            destination->SetProxy(sumIn);
            // As an aggregator the adder stops both PPSetDownstream and the spread of voice
            // numbers, so what follows it carries a single voice.
            adder->flags |= UgFlags::POLYPHONY_END | UgFlags::POLYPHONIC_AGGREGATOR |
                            (receiver->flags & UgFlags::VOICE_MONITOR_IGNORE);
        }
    }
}

// ---------------------------------------------------------------------------
// Upstream flags

void ug_base::FlagUpStream(uint32_t flag)
{
    // A flag already present means the sources were handled before; this also ends the walk in a
    // feedback loop.
    if (flags & flag)
        return;
    flags |= flag;
    for (size_t p = 0; p < plugs.size(); ++p)
    {
        UPlug* input = plugs[p];
        if (input->Direction != DR_IN)
            continue;
        // A setter that hands its connection over changes this list: walk a copy.
        const std::vector<UPlug*> sources = input->connections;
        for (UPlug* source : sources)
        {
            ug_base* upstream = source->UG();
            // The walk stays among modules that share this one's patch control container.
            if (upstream->patch_control_container != patch_control_container)
                continue;
            // For the upstream mark, a parameter setter is not flagged itself; it hands the
            // connection over to its secondary.
            if ((upstream->flags & UgFlags::PARAMETER_SETTER) && flag == UgFlags::UPSTREAM_MARK)
            {
                if (auto* setter = dynamic_cast<IPatchParameterSetter*>(upstream))
                    setter->TransferConnectiontoSecondary(source);
                // Leaves the remaining sources of this input; the walk goes on with the next pin.
                break;
            }
            upstream->FlagUpStream(flag);
        }
    }
}

// ---------------------------------------------------------------------------
// Latency

ILatencyAdjuster* latencyAdjusterOf(ug_base* module)
{
    // The interface may be on the module itself or on the plugin object it wraps; null when
    // neither has it.
    if (auto* adjuster = dynamic_cast<ILatencyAdjuster*>(module))
        return adjuster;
    auto* wrapper = dynamic_cast<IWrappedPluginObject*>(module);
    vorn::IMpUnknown* object = wrapper ? wrapper->wrappedPluginObject() : nullptr;
    return object ? dynamic_cast<ILatencyAdjuster*>(object) : nullptr;
}

/// `arriving` plus the module's own latency, held to the most the master compensates; unchanged without one.
int ug_base::WithOwnLatency(int arriving)
{
    const int32_t own = getReportedSelfLatency();
    if (own == 0)
        return arriving;
    // With a maximum of 100, an arriving latency of 80 and an own one of 30 give 100 and not 110.
    // Without an audio master the limit is 0, so the result cannot exceed 0.
    const int limit = audioMaster ? audioMaster->latencyCompensationMax() : 0;
    return std::min(arriving + own, limit);
}

// Returns the latency at this module's outputs and, on the way, delays the earlier inputs to match
// the latest one. The result is kept, with -1 meaning not yet worked out, so the adjusters are
// inserted on the first call alone.
int ug_base::calcDelayCompensation()
{
    if (delayCompensation != -1)
        return delayCompensation;
    // Set before asking upstream: a loop comes back here and reads 0.
    delayCompensation = 0;

    // INT_MAX in `smallest` stands for no connected input; then there is nothing to align.
    int largest = 0;
    int smallest = INT_MAX;
    forEachConnection(*this, DR_IN, [&](UPlug* source) {
        const int arriving = source->UG()->calcDelayCompensation();
        largest = std::max(largest, arriving);
        smallest = std::min(smallest, arriving);
    });
    // Stored before the adjusters go in, because InsertLatencyAdjuster copies it as the latency at
    // the adjuster's output. The module's own latency is not part of it yet.
    delayCompensation = largest;

    if (smallest != INT_MAX && smallest != largest)
    {
        for (size_t p = 0; p < plugs.size(); ++p)
        {
            UPlug* input = plugs[p];
            if (input->Direction != DR_IN)
                continue;
            // InsertLatencyAdjuster takes the source off this list, so walk a copy.
            const std::vector<UPlug*> sources = input->connections;
            for (UPlug* source : sources)
            {
                // A default is a constant: delaying it would change nothing.
                if (source->UG()->flags & UgFlags::DEFAULT_SETTER)
                    continue;
                const int arriving = source->UG()->calcDelayCompensation();
                // With sources arriving at 0 and 64, the first is delayed by 64 and the second is
                // left alone.
                if (arriving < largest)
                    InsertLatencyAdjuster(source, input, largest - arriving);
            }
        }
    }

    // Added last: it delays what leaves this module, not the inputs that were just aligned.
    delayCompensation = WithOwnLatency(delayCompensation);
    return delayCompensation;
}

// Puts a delay of `latency` samples into one wire of this module. Every early return leaves the
// original wire in place.
void ug_base::InsertLatencyAdjuster(UPlug* source, UPlug* input, int32_t latency)
{
    if (!parent_container || latency < 1)
        return;
    const bool audio = input->DataType == DT_AUDIO;
    ug_base* adjuster = buildById(audio ? L"MV LatencyAdjust" : L"MV LatencyAdjust-eventbased2");
    ILatencyAdjuster* settings = adjuster ? latencyAdjusterOf(adjuster) : nullptr;
    if (!settings)
    {
        delete adjuster; // no adjuster of this kind: the path stays uncompensated
        return;
    }
    if (audioMaster)
        audioMaster->AssignTemporaryHandle(adjuster);
    adjuster->AddFixedPlugs();
    adjuster->audioMaster = audioMaster;
    if (!audio)
    {
        // Pins of the datatype being delayed, input first and output second, to match
        // adjusterInput and adjusterOutput.
        adjuster->AddPlug(new UPlug(adjuster, DR_IN, input->DataType));
        adjuster->AddPlug(new UPlug(adjuster, DR_OUT, input->DataType));
    }
    settings->setLatencyAdjustment(input->DataType, latency);
    parent_container->AddUG(adjuster);
    adjuster->SetupDynamicPlugs();

    UPlug* delayIn = adjuster->GetPlug(adjusterInput);
    UPlug* delayOut = adjuster->GetPlug(adjusterOutput);
    if (!delayIn || !delayOut)
        return; // an adjuster without its two pins does nothing; the wire stays as it is

    source->DeleteConnection(input);
    connect(source, delayIn);
    // The proxy is set aside while the delay is wired, since connect would follow it to another
    // pin, and put back for wires made later.
    UPlug* proxy = input->GetProxy();
    input->SetProxy(nullptr);
    connect(delayOut, input);
    input->SetProxy(proxy);

    // The delay keeps voices apart when the source delivers them separately and this module is
    // either polyphonic or the place where they are summed.
    const bool perVoiceSource = (source->UG()->flags & UgFlags::POLYPHONIC) || (source->flags & PF::PER_VOICE_OUTPUT);
    const bool voiceReceiver = (flags & (UgFlags::POLYPHONIC | UgFlags::POLYPHONIC_AGGREGATOR)) != 0;
    if (perVoiceSource && voiceReceiver)
        adjuster->SetPolyphonic(true);
    // Already the final value for the adjuster. Being other than -1, it makes
    // calcDelayCompensation return at once and not count the adjuster's latency a second time.
    adjuster->delayCompensation = delayCompensation;
    adjuster->latencySamples = latency;
}

// The largest latency along the paths into this module, plus its own, without inserting anything.
// It is kept in the same way, with -1 for not yet worked out.
int ug_base::calcReportedLatency()
{
    if (reportedLatency != -1)
        return reportedLatency;
    // Set before asking the sources, so that a loop reads 0 here and ends.
    reportedLatency = 0;
    int largest = 0;
    forEachConnection(*this, DR_IN,
                      [&](UPlug* source) { largest = std::max(largest, source->UG()->calcReportedLatency()); });
    reportedLatency = largest;
    // Sources at 20 and 50 and an own latency of 10 give 60, provided that the limit is at least
    // that.
    reportedLatency = WithOwnLatency(reportedLatency);
    return reportedLatency;
}
