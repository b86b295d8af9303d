// Module base: wiring pins, converters between datatypes, clone and copy wiring, defaults of unconnected inputs.

#include <array>
#include <string>
#include <vector>

#include "engine/CUGLookupList.h"
#include "engine/IAdderModule.h"
#include "engine/IMvAudioMaster.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "foundation/conversion.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int maxProxyHops = 64;
constexpr int adderOutputPin = 0;

/// Names of the datatypes in converter module ids.
constexpr std::array<const wchar_t*, 14> converterNames = {
    L"Enum", L"Text", L"Midi", L"Double", L"Bool", L"Volts", L"Float",
    L"",     L"Int",  L"Int64", L"Blob", L"struct-unused", L"Text8", L"Blob2",
};

UPlug* followProxies(UPlug* pin)
{
    for (int hop = 0; hop < maxProxyHops && pin->GetProxy(); ++hop)
        pin = pin->GetProxy();
    return pin;
}

/// A further wire into an audio input: an adder input takes it on a pin of its own; any other
/// input gets a "Float Adder2" in front that takes both wires. Without an adder kind the wire is dropped.
void sumIntoAudioInput(ug_base& wiring, UPlug* from, UPlug* to)
{
    if (to->IsAdder())
    {
        if (auto* adder = dynamic_cast<IAdderModule*>(to->UG()))
            adder->NewConnection(from);
        return;
    }
    ug_container* container = to->UG()->parent_container;
    ug_base* module = container ? container->InsertAdder(DT_AUDIO) : nullptr;
    auto* adder = dynamic_cast<IAdderModule*>(module);
    UPlug* sum = module ? module->GetPlug(adderOutputPin) : nullptr;
    if (!adder || !sum || sum->Direction != DR_OUT)
        return;
    UPlug* first = to->connections.front();
    to->DeleteConnection(first);
    adder->NewConnection(first);
    adder->NewConnection(from);
    wiring.connect(sum, to);
}
} // namespace

void ug_base::connect(UPlug* from, UPlug* to)
{
    if (!from || !to)
        return;
    to = followProxies(to);
    from = followProxies(from);
    if (!from->HasValidDatatype() || !to->HasValidDatatype())
        return;

    if (from->DataType != to->DataType && !InsertConverter(from, to))
        return;

    // MIDI inputs take any number of sources, other inputs one; audio wires beyond the first are
    // summed by an adder.
    if (!to->connections.empty() && to->DataType != DT_MIDI)
    {
        if (to->DataType == DT_AUDIO)
            sumIntoAudioInput(*this, from, to);
        return;
    }

    from->connections.push_back(to);
    to->connections.push_back(from);

    if (from->DataType == DT_MIDI)
    {
        if (from->valueVariable)
            *static_cast<UPlug**>(from->valueVariable) = from;
        return;
    }
    if (from->DataType == DT_AUDIO || (from->valueVariable && to->valueVariable))
        to->CloneBufferValue(*from);
}

bool ug_base::InsertConverter(UPlug*& from, UPlug* to)
{
    const EPlugDataType source = from->DataType;
    const EPlugDataType destination = to->DataType;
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
        return false;
    }
    else
    {
        id = std::wstring(L"MV ") + converterNames[static_cast<size_t>(source)] + L"To" +
             converterNames[static_cast<size_t>(destination)];
    }

    Module_Info* description = CModuleFactory::Instance()->GetById(id);
    if (!description)
        return false;

    ug_base* converter = nullptr;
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
        ug_container* container = to->owner->parent_container;
        if (!container)
            return false;
        converter = description->BuildSynthOb();
        if (!converter)
            return false;
        if (audioMaster)
            audioMaster->AssignTemporaryHandle(converter);
        converter->AddFixedPlugs();
        converter->audioMaster = container->AudioMaster();
        container->AddUG(converter);
        converter->SetupDynamicPlugs();
        UPlug* input = converter->GetPlug(inputIndex);
        if (!input)
            return false;
        connect(from, input);
        converter->SetUnusedPlugs2();
    }
    UPlug* output = converter->GetPlug(outputIndex);
    if (!output)
        return false;
    from = output;
    return true;
}

void ug_base::connect_oversampler_safe(UPlug* from, UPlug* to)
{
    // Crossing into an oversampled container is the oversampler's work; pins of one master wire directly.
    connect(from, to);
}

void ug_base::SetUnusedPlugs2()
{
    for (UPlug* pin : plugs)
    {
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

void ug_base::CloneConnectorsFrom(ug_base* prototype, CUGLookupList& list)
{
    const size_t count = std::min(prototype->plugs.size(), plugs.size());
    for (size_t i = 0; i < count; ++i)
    {
        UPlug* original = prototype->plugs[i];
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
            if (UPlug* pin = list.Lookup2((*it)->owner)->GetPlug((*it)->getPlugIndex()))
                connect(plugs[i], pin);
        }
    }
}

bool ug_base::BypassPin(UPlug* source, UPlug* dest)
{
    dest->storage.buffer = source->storage.buffer;
    if (dest->bufferVariable)
        *dest->bufferVariable = source->storage.buffer;
    return true;
}
