// Module base: wiring pins, converters between datatypes, clone and copy wiring, defaults of unconnected inputs.

#include <array>
#include <string>
#include <vector>

#include "engine/CUGLookupList.h"
#include "engine/IAdderModule.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IOversamplerRouting.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "foundation/conversion.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
// AddBypassRoute makes two pins proxies of each other, so a proxy chain can be a loop; this bound
// ends the walk.
constexpr int maxProxyHops = 64;
// Bounds both the outward walk through audio masters and the recursion of bypassFrom, which a ring
// of bypassed modules would otherwise keep going.
constexpr int maxRouteDepth = 256;
constexpr int adderOutputPin = 0;
constexpr int adderFirstInputPin = 1;

/// Names of the datatypes in converter module ids, indexed by datatype 0 to 13.
constexpr std::array<const wchar_t*, 14> converterNames = {
    L"Enum", L"Text", L"Midi", L"Double", L"Bool", L"Volts", L"Float",
    L"",     L"Int",  L"Int64", L"Blob", L"struct-unused", L"Text8", L"Blob2",
};

// Finds the pin that stands in for `pin`, or `pin` itself when it has no proxy. For a bypassed
// pair that points at each other, the even hop limit brings the walk back to the pin it started
// from; an odd limit would end on the partner.
UPlug* followProxies(UPlug* pin)
{
    for (int hop = 0; hop < maxProxyHops && pin->GetProxy(); ++hop)
        pin = pin->GetProxy();
    return pin;
}

/// The oversamplers around a module, innermost first. An oversampler is the module that is
/// the audio master of its contents, so the walk goes outwards while the master is a module.
std::vector<ug_base*> enclosingOversamplers(const ug_base* module)
{
    std::vector<ug_base*> found;
    IMvAudioMaster* master = module->AudioMaster();
    for (int depth = 0; depth < maxRouteDepth; ++depth)
    {
        // The cast of a null master also gives null, so a module without a master ends the walk
        // here too.
        auto* oversampler = dynamic_cast<ug_base*>(master);
        if (!oversampler)
            break;
        found.push_back(oversampler);
        master = oversampler->AudioMaster();
    }
    return found;
}

/// Carries a pin out through each oversampler in turn; null when one of them cannot route it.
UPlug* routeOut(UPlug* pin, const std::vector<ug_base*>& oversamplers, size_t count)
{
    // A count of 0 returns the pin unchanged, which is the case when that end lies in no
    // oversampler of its own.
    for (size_t i = 0; i < count && pin; ++i)
    {
        auto* routing = dynamic_cast<IOversamplerRouting*>(oversamplers[i]);
        pin = routing ? routing->routePatchCableOut(pin) : nullptr;
    }
    return pin;
}
} // namespace

// Returns null for a usable pair, otherwise a phrase that completes a sentence about the wire.
// connect looks only at whether the result is null.
const char* ug_base::wireFault(const UPlug* from, const UPlug* to) noexcept
{
    if (!from || !to)
        return "names a pin that is not there";
    // An input taken for a source would leave its receiver without a buffer to read.
    if (from->Direction != DR_OUT)
        return "starts at an input";
    if (to->Direction != DR_IN)
        return "ends at an output";
    return nullptr;
}

// Wires an output to an input, putting a converter or an adder between them where needed. False
// means that the requested wire was not made. Proxies are followed on both ends, so the pins that
// end up wired may differ from the ones passed in.
bool ug_base::connect(UPlug* from, UPlug* to)
{
    if (wireFault(from, to))
        return false;
    to = followProxies(to);
    from = followProxies(from);
    // Datatypes outside 0 to 13 name no converter and connect nothing.
    if (!from->HasValidDatatype() || !to->HasValidDatatype())
        return false;

    // On success InsertConverter replaces `from` with the converter's output, so the steps below
    // wire the converter and not the original source. It indexes converterNames with both
    // datatypes, which is why the validity check must come first.
    if (from->DataType != to->DataType && !InsertConverter(from, to))
        return false;

    // MIDI inputs take any number of sources; any other input a second one through an adder.
    if (!to->connections.empty() && to->DataType != DT_MIDI)
    {
        if (to->IsAdder())
        {
            auto* adder = dynamic_cast<IAdderModule*>(to->UG());
            if (adder)
                adder->NewConnection(from);
            return adder != nullptr;
        }
        return InsertAdderFor(from, to);
    }

    // The wire is recorded at both ends. The passes walk it from either side, so the two lists
    // must stay in step.
    from->connections.push_back(to);
    to->connections.push_back(from);

    if (from->DataType == DT_MIDI)
    {
        // For a MIDI output the value variable holds a pin pointer, which is pointed at the output
        // itself; no buffer value is cloned.
        if (from->valueVariable)
            *static_cast<UPlug**>(from->valueVariable) = from;
        return true;
    }
    // Audio pins clone the buffer value unconditionally; other datatypes do so only when both ends
    // have a variable bound.
    if (from->DataType == DT_AUDIO || (from->valueVariable && to->valueVariable))
        to->CloneBufferValue(*from);
    return true;
}

// Turns a single wire into a sum: with A wired to an input, connecting B leaves A and B feeding an
// adder and the adder feeding the input. The input must already have a connection, because the
// first one is read without a check; connect calls this only in that case.
bool ug_base::InsertAdderFor(UPlug* from, UPlug* to)
{
    ug_base* receiver = to->UG();
    ug_container* container = receiver->parent_container;
    UPlug* existing = to->connections.front();
    ug_base* module = container ? container->InsertAdder(existing->DataType) : nullptr;
    auto* adder = dynamic_cast<IAdderModule*>(module);
    UPlug* sum = module ? module->GetPlug(adderOutputPin) : nullptr;
    UPlug* firstInput = module ? module->GetPlug(adderFirstInputPin) : nullptr;
    // Tested before the old wire is removed, so a failure leaves the existing connection working.
    if (!adder || !sum || !firstInput || sum->Direction != DR_OUT)
        return false; // no adder of this datatype: the second wire stays unconnected

    // FlagUpStream skips sources whose patch control container differs from the receiver's, so
    // without this the walk would stop at the adder.
    module->patch_control_container = receiver->patch_control_container;
    // The input must be empty before the sum is wired to it. Otherwise connect would find it
    // occupied and come back here for another adder.
    to->DeleteConnection(existing);
    adder->NewConnection(from);
    adder->NewConnection(existing);
    // Wired before the proxy is set, since connect follows proxies and would otherwise lead the
    // sum back into the adder's own input.
    connect(sum, to);
    // Later wires into this input land on the adder.
    to->SetProxy(firstInput);
    return true;
}

// Finds or builds a module that converts the datatype of `from` to that of `to` and feeds it from
// `from`. It does not wire `to`: on success `from` becomes the converter's output and the caller
// makes the last connection.
bool ug_base::InsertConverter(UPlug*& from, UPlug* to)
{
    const EPlugDataType source = from->DataType;
    const EPlugDataType destination = to->DataType;
    // Pin positions of a converter found by its composed name; the specially named ones below
    // override them where their layout differs.
    int inputIndex = 0;
    int outputIndex = 1;
    std::wstring id;
    if (source == DT_FLOAT && destination == DT_AUDIO)
    {
        id = L"FloatToVolts";
        inputIndex = 1;
        outputIndex = 2;
    }
    else if (source == DT_AUDIO && destination == DT_FLOAT)
    {
        id = L"VoltsToFloat2";
        outputIndex = 3;
    }
    else if (destination == DT_ENUM && (source == DT_INT || source == DT_AUDIO))
    {
        // Int and audio sources are refused for an enum input, so connect returns false and leaves
        // the pins unwired.
        return false;
    }
    else
    {
        // Datatypes 4 and 6, for example, give "MV BoolToFloat". A pair for which the factory has
        // no module fails at the lookup below.
        id = std::wstring(L"MV ") + converterNames[static_cast<size_t>(source)] + L"To" +
             converterNames[static_cast<size_t>(destination)];
    }

    Module_Info* description = CModuleFactory::Instance()->GetById(id);
    if (!description)
        return false;

    ug_base* converter = nullptr;
    // A converter of this kind that the source already feeds is reused, so several inputs of one
    // datatype share a single converter.
    for (UPlug* existing : from->connections)
    {
        if (existing->owner->moduleType == description)
        {
            converter = existing->owner;
            break;
        }
    }
    if (!converter)
    {
        // Checked before building, so that no module is created without a container to put it in.
        ug_container* container = to->owner->parent_container;
        if (!container)
            return false;
        converter = description->BuildSynthOb();
        if (!converter)
            return false;
        if (audioMaster)
            audioMaster->AssignTemporaryHandle(converter);
        converter->AddFixedPlugs();
        // The converter joins the receiver's container and takes that container's audio master, so
        // it runs on the receiver's side of the wire.
        converter->audioMaster = container->AudioMaster();
        container->AddUG(converter);
        converter->SetupDynamicPlugs();
        UPlug* input = converter->GetPlug(inputIndex);
        if (!input)
            return false;
        connect(from, input);
        // Runs after the signal is wired, because it gives defaults to inputs that have no
        // connection and would otherwise treat the signal input as one of them.
        converter->SetUnusedPlugs2();
    }
    UPlug* output = converter->GetPlug(outputIndex);
    if (!output)
        return false;
    from = output;
    return true;
}

// Like connect, but for pins that may lie in different oversamplers: each pin is first routed
// outwards to the level the two modules share. Nothing is reported when the wire cannot be made.
void ug_base::connect_oversampler_safe(UPlug* from, UPlug* to)
{
    if (!from || !to)
        return;
    if (from->UG()->AudioMaster() == to->UG()->AudioMaster())
    {
        connect(from, to);
        return;
    }
    const std::vector<ug_base*> fromSide = enclosingOversamplers(from->UG());
    const std::vector<ug_base*> toSide = enclosingOversamplers(to->UG());
    // Oversamplers around both ends are not crossed.
    size_t fromCount = fromSide.size();
    size_t toCount = toSide.size();
    // The lists run from innermost to outermost, so shared oversamplers are at the ends. With A
    // inside M on one side and B inside M on the other, M is dropped and each count falls from 2
    // to 1: `from` is routed out of A and `to` out of B.
    while (fromCount > 0 && toCount > 0 && fromSide[fromCount - 1] == toSide[toCount - 1])
    {
        --fromCount;
        --toCount;
    }
    from = routeOut(from, fromSide, fromCount);
    to = routeOut(to, toSide, toCount);
    // Pins of different rates are never wired directly: a boundary that cannot be crossed leaves them apart.
    if (from && to)
        connect(from, to);
}

// Gives unconnected inputs the default from their database description. Must run after wiring,
// since an empty connection list is what marks a pin as unused.
void ug_base::SetUnusedPlugs2()
{
    for (UPlug* pin : plugs)
    {
        // An input with a proxy is left out, because connect sends its wires to the proxy and its
        // own list may be empty for that reason.
        if (pin->Direction != DR_IN || !pin->connections.empty() || pin->DataType == DT_MIDI || pin->GetProxy())
            continue;
        std::string text;
        if (moduleType)
        {
            if (InterfaceObject* description = moduleType->getPinDescriptionById(pin->descriptionIndex))
                text = WStringToUtf8(description->GetDefaultVal());
        }
        pin->SetDefault(text.c_str());
    }
}

// Wires this module, a clone of `prototype`, the way the prototype is wired, pin by pin. An output
// is connected to the counterpart that the list gives for the receiver; a receiver without one
// gets no wire.
void ug_base::CloneConnectorsFrom(ug_base* prototype, CUGLookupList& list)
{
    const size_t count = std::min(prototype->plugs.size(), plugs.size());
    for (size_t i = 0; i < count; ++i)
    {
        UPlug* original = prototype->plugs[i];
        // connect can take a wire off an existing source when it inserts an adder, so the walk
        // uses a copy of the list.
        const std::vector<UPlug*> wired = original->connections;
        for (auto it = wired.rbegin(); it != wired.rend(); ++it)
        {
            UPlug* other = *it;
            if (original->Direction == DR_IN)
            {
                // Polyphonic sources wire their own clones from their side.
                if ((other->owner->flags & UgFlags::POLYPHONIC) == 0)
                    connect(other, plugs[i]);
            }
            else if (ug_base* destination = list.LookupPolyphonic(other->owner))
            {
                if (UPlug* pin = destination->GetPlug(other->getPlugIndex()))
                    connect(plugs[i], pin);
            }
        }
    }
}

// Repeats the wiring of `source` between copied modules. Walking outputs alone is enough, because
// a wire is listed at both of its ends and would otherwise be made twice.
void ug_base::CopyConnectorsFrom(ug_base* source, CUGLookupList& list)
{
    const size_t count = std::min(source->plugs.size(), plugs.size());
    for (size_t i = 0; i < count; ++i)
    {
        UPlug* original = source->plugs[i];
        if (original->Direction != DR_OUT)
            continue;
        const std::vector<UPlug*> wired = original->connections;
        for (auto it = wired.rbegin(); it != wired.rend(); ++it)
        {
            // The lookup result is used at once, so the list must hold a counterpart for the owner
            // of each pin wired to the source's outputs.
            if (UPlug* pin = list.Lookup2((*it)->owner)->GetPlug((*it)->getPlugIndex()))
                connect(plugs[i], pin);
        }
    }
}

// Makes an input read the source's buffer by sharing the pointer; no samples are copied.
bool ug_base::BypassPin(UPlug* source, UPlug* dest)
{
    dest->storage.buffer = source->storage.buffer;
    // The module's own buffer pointer, where one is bound, has to follow as well, or it would go
    // on reading the old buffer.
    if (dest->bufferVariable)
        *dest->bufferVariable = source->storage.buffer;
    return true;
}

// ---------------------------------------------------------------------------
// Bypass routes

bool ug_base::AddBypassRoute(int inIndex, int outIndex)
{
    UPlug* input = GetPlug(inIndex);
    UPlug* output = GetPlug(outIndex);
    if (!input || !output)
        return false;
    // The pair is already routed; there is nothing to set again.
    if (input->GetProxy() == output)
        return true;
    // Both directions are used: bypassFrom goes from a bypassed input on to its output, and the
    // source search below goes from a bypassed output back to its input.
    input->SetProxy(output);
    output->SetProxy(input);
    // With nothing wired to the input there is no buffer to pass on. The proxies stay set.
    if (input->connections.empty())
        return false;
    // Through modules that are bypassed already, back to the pin that really carries the signal.
    UPlug* source = input->connections.front();
    // With S feeding bypassed module M and M feeding this input, the first source is M's output;
    // its proxy is M's input, whose first connection is S. S has no proxy, so the walk stops
    // there.
    for (int hop = 0; hop < maxProxyHops && source->GetProxy() && !source->GetProxy()->connections.empty(); ++hop)
        source = source->GetProxy()->connections.front();
    return AddBypassRoutePt2(source, output);
}

void ug_base::ClearBypassRoutes(int inIndex, int outIndex)
{
    UPlug* input = GetPlug(inIndex);
    UPlug* output = GetPlug(outIndex);
    if (!input || !output || !input->GetProxy())
        return;
    input->SetProxy(nullptr);
    output->SetProxy(nullptr);
    // Naming the output as its own source gives its receivers, and those behind bypassed
    // receivers, the output's own buffer again.
    AddBypassRoutePt2(output, output);
}

namespace
{
// Hands the buffer of `source` to the receivers of `pin`, recursing through bypassed ones. The
// source stays the same at each depth, so distant receivers read the original buffer directly.
bool bypassFrom(UPlug* source, UPlug* pin, int depth)
{
    if (depth > maxRouteDepth)
        return false;
    bool all = true;
    for (size_t d = 0; d < pin->connections.size(); ++d)
    {
        UPlug* destination = pin->connections[d];
        // The call stands before `all`, so a refusal by one receiver does not keep the later ones
        // from being served.
        all = destination->UG()->BypassPin(source, destination) && all;
        // A receiver that is bypassed too passes the route on from its output.
        if (UPlug* onward = destination->GetProxy())
            all = bypassFrom(source, onward, depth + 1) && all;
    }
    return all;
}
} // namespace

// False when a pin is missing, when a receiver refuses, or when the route is deeper than the
// limit.
bool ug_base::AddBypassRoutePt2(UPlug* source, UPlug* pin)
{
    if (!source || !pin)
        return false;
    return bypassFrom(source, pin, 0);
}

// ---------------------------------------------------------------------------
// MIDI redirect helper

void CreateMidiRedirector(ug_base* module)
{
    ug_container* container = module ? module->parent_container : nullptr;
    if (!container)
        return;
    // The first MIDI input is the one redirected; a module without one is left as it is.
    int midiIndex = -1;
    for (size_t i = 0; i < module->plugs.size(); ++i)
    {
        const UPlug* pin = module->plugs[i];
        if (pin->Direction == DR_IN && pin->DataType == DT_MIDI)
        {
            midiIndex = static_cast<int>(i);
            break;
        }
    }
    if (midiIndex < 0)
        return;
    UPlug* midiIn = module->GetPlug(midiIndex);
    // The partner is the neighbouring input, looked for after the MIDI pin and then before it:
    // with the MIDI input at 1, pin 2 is tried first and pin 0 next.
    UPlug* partner = module->GetPlug(midiIndex + 1);
    if (!partner || partner->Direction != DR_IN)
        partner = module->GetPlug(midiIndex - 1);
    // The pin before may be an output as well; then just the MIDI input is redirected.
    if (partner && partner->Direction != DR_IN)
        partner = nullptr;

    Module_Info* description = CModuleFactory::Instance()->GetById(L"MV MIDICVRedirect");
    ug_base* redirector = description ? description->BuildSynthOb() : nullptr;
    if (!redirector)
        return;
    container->AddUG(redirector);
    redirector->patch_control_container = module->patch_control_container;
    redirector->SetupWithoutCug();
    // Set again so that the module's value holds whatever the setup did to it.
    redirector->patch_control_container = module->patch_control_container;
    redirector->flags |= UgFlags::MIDI_CV_REDIRECT;
    redirector->cpuParent = module->cpuParent;

    UPlug* redirectIn = redirector->GetPlug(static_cast<int>(0));
    UPlug* channel = redirector->GetPlug(1);
    UPlug* redirectOut = redirector->GetPlug(2);
    if (!redirectIn || !channel || !redirectOut)
        return;
    if (ug_base* setter = container->GetParameterSetter())
        if (UPlug* setterIn = setter->GetPlug(static_cast<int>(0)))
            container->connect(redirectOut, setterIn);
    // Wired before the proxy is set: connect follows proxies and would otherwise lead the
    // redirector's output back to its own input.
    container->connect(redirectOut, midiIn);
    // Wires made later to the module's MIDI input and its partner reach the redirector.
    midiIn->SetProxy(redirectIn);
    if (partner)
        partner->SetProxy(channel);
}
