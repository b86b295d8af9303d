/*
 * Carries values from module outputs back into patch parameters. While the graph is built,
 * CreatePlug and CreateParameterPlug add one input pin per watched source and append its parameter
 * to watched_, so that entry n belongs to pin firstWatchedPin + n. At run time onSetPin passes a
 * changed pin to store, which writes the raw bytes into the parameter under the right voice.
 * RemoveDuplicateConnections marks the pins with polyphonic sources, and this mark decides whether
 * the current voice id or voice 0 is used, so it has to run before values arrive.
 */
#include "modules/ug_patch_param_watcher.h"

#include "engine/IDspPatchManager.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "foundation/RawView.h"
#include "registry/InterfaceObject.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered = ModuleFactory_RegisterModule(L"MV Patch Parameter Watcher", 153, 32829, nullptr,
                                                     &ug_patch_param_watcher::CreateObject, 0x100) != 0;

// Must equal the pin's place in ListInterface2, after "MIDI In" at 0 and "MIDI Out" at 1.
constexpr int voiceIdPin = 2;
// Pin flag of a watched input whose source is polyphonic (watcher inputs only).
constexpr uint16_t polyphonicSource = PF::DUPLICATE_REMOVED;

/// The bytes of a value pin, or an empty view for kinds the raw parameter store does not take yet.
RawView rawValue(const UPlug* pin) noexcept
{
    // A pin with no bound variable has no bytes to view; store drops the empty result.
    if (!pin->valueVariable)
        return {};
    switch (pin->DataType)
    {
    // Enum values are held in 16 bits, unlike DT_INT with its 32.
    case DT_ENUM: return {pin->valueVariable, sizeof(int16_t)};
    case DT_BOOL: return {pin->valueVariable, sizeof(bool)};
    case DT_FLOAT: return {pin->valueVariable, sizeof(float)};
    case DT_INT: return {pin->valueVariable, sizeof(int32_t)};
    case DT_DOUBLE: return {pin->valueVariable, sizeof(double)};
    case DT_INT64: return {pin->valueVariable, sizeof(int64_t)};
    default: return {};
    }
}
} // namespace

void mv_static_library_init_ug_patch_param_watcher()
{
    (void)registered;
}

ug_patch_param_watcher::ug_patch_param_watcher()
{
    flags |= UgFlags::PARAMETER_WATCHER;
}

ug_base* ug_patch_param_watcher::CreateObject()
{
    return new ug_patch_param_watcher;
}

ug_base* ug_patch_param_watcher::Create()
{
    return new ug_patch_param_watcher;
}

void ug_patch_param_watcher::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", IO_FLAGS::PRIVATE);
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", IO_FLAGS::PRIVATE);
    // A host-control pin needs its control by name, which only the record form carries.
    pin_description2 voiceId;
    voiceId.flags = IO_FLAGS::HOST_CONTROL | IO_FLAGS::POLYPHONIC;
    voiceId.direction = DR_IN;
    voiceId.datatype = DT_INT;
    voiceId.name = L"Voice/VirtualVoiceId";
    voiceId.hostConnect = L"Voice/VirtualVoiceId";
    auto* description = new_InterfaceObjectC(voiceIdPin, voiceId); // the editor form: document pins chain to it
    // The pin's value lands in voiceId_, which onSetPin reads when it stores polyphonic values.
    description->SetVarAddr(&voiceId_);
    pins.push_back(description);
}

void ug_patch_param_watcher::SetupDynamicPlugs()
{
    SetupDynamicPlugs2();
}

// Creates the input with the source's data type and connects it. The new pin goes to the end of
// `plugs`, and the callers append to watched_ right afterwards to keep the two in step.
UPlug* ug_patch_param_watcher::newInputPin(UPlug* source)
{
    auto* pin = new UPlug(this, DR_IN, source->DataType);
    AddPlug(pin);
    pin->CreateBuffer();
    pin->flags |= PF::PP_ACTIVE; // a polyphonic source makes the watcher a voice module
    connect(source, pin);

    ug_container* owner = patch_control_container ? patch_control_container : parent_container;
    UPlug* midiOut = GetPlug(1);
    // "MIDI Out" is wired along with the first watched pin; later pins find it connected and skip
    // this. If the container has no automator output yet, the next new pin tries again.
    if (owner && midiOut && midiOut->connections.empty())
        if (ug_base* automatorOutput = owner->automatorOutput())
            if (UPlug* hidden = automatorOutput->GetPlug(std::wstring(L"Hidden Input")))
                connect(midiOut, hidden);
    return pin;
}

// The control is looked up with handle -1 first, and if that finds nothing, with the handle of the
// container that controls the voices.
void ug_patch_param_watcher::CreatePlug(int hostControl, UPlug* source)
{
    if (!source)
        return;
    UPlug* pin = newInputPin(source);
    dsp_patch_parameter_base* parameter = nullptr;
    if (IDspPatchManager* manager = get_patch_manager())
    {
        parameter = manager->GetHostControl(hostControl, -1);
        if (!parameter && parent_container)
            parameter = manager->GetHostControl(hostControl, parent_container->getVoiceControlContainer()->handle);
    }
    if (parameter)
        parameter->ConnectPin2(pin);
    // A null parameter is recorded too. Leaving it out would shift later entries, and their pins
    // would write to the wrong parameters.
    watched_.push_back(parameter);
}

void ug_patch_param_watcher::CreateParameterPlug(int moduleHandle, int parameterId, UPlug* source)
{
    if (!source)
        return;
    UPlug* pin = newInputPin(source);
    IDspPatchManager* manager = get_patch_manager();
    dsp_patch_parameter_base* parameter = manager ? manager->GetParameter(moduleHandle, parameterId) : nullptr;
    if (parameter)
        parameter->ConnectPin2(pin);
    watched_.push_back(parameter);
}

// Does nothing for a pin without a parameter or with a kind rawValue does not cover. A parameter
// that is not polyphonic gets its value at voice 0, whatever voice was passed.
void ug_patch_param_watcher::store(int32_t voice, UPlug* pin) noexcept
{
    // An index below firstWatchedPin would turn into a huge unsigned number and fail the size
    // test, giving no parameter.
    const size_t entry = static_cast<size_t>(pin->PlugIndex - firstWatchedPin);
    dsp_patch_parameter_base* parameter = entry < watched_.size() ? watched_[entry] : nullptr;
    if (!parameter)
        return;
    const RawView value = rawValue(pin);
    if (value.empty())
        return;
    // This method is noexcept, so an exception leaving it would terminate the program.
    try
    {
        parameter->SetValueRaw2(value, 0, parameter->isPolyphonic() ? voice : 0);
    }
    catch (...)
    {
        // Out of memory: the value is lost, the audio thread goes on.
    }
}

void ug_patch_param_watcher::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    // A new voice id stores the polyphonic values again under that id, because pins whose values
    // did not change would not report them for the new voice.
    if (pin->PlugIndex == voiceIdPin)
    {
        for (size_t i = firstWatchedPin; i < plugs.size(); ++i)
            if (plugs[i]->flags & polyphonicSource)
                store(voiceId_, plugs[i]);
        return;
    }
    if (pin->PlugIndex < firstWatchedPin)
        return;
    // Monophonic sources belong to no voice and are stored as voice 0.
    store((pin->flags & polyphonicSource) ? voiceId_ : 0, pin);
}

// The clone gets the same parameter list, so its entries line up with the copied pins. A failed
// base clone is null, which the cast passes through, and null is returned.
ug_base* ug_patch_param_watcher::Clone(CUGLookupList& list)
{
    ug_base* clone = ug_base::Clone(list);
    if (auto* watcher = dynamic_cast<ug_patch_param_watcher*>(clone))
        watcher->watched_ = watched_;
    return clone;
}

// Marks the pins fed by polyphonic modules, then removes the unmarked watched pins from a clone.
// With one monophonic source and four voices, the prototype alone forwards the value instead of
// each voice's watcher repeating it.
void ug_patch_param_watcher::RemoveDuplicateConnections()
{
    for (UPlug* pin : plugs)
        if (!pin->connections.empty() && (pin->connections.front()->UG()->flags & UgFlags::POLYPHONIC))
            pin->flags |= polyphonicSource;

    if (CloneOf() == this)
        return; // the prototype forwards every source, the monophonic ones with voice 0

    // A voice's clone keeps only what its own voice feeds.
    for (size_t i = plugs.size(); i-- > firstWatchedPin;)
    {
        UPlug* pin = plugs[i];
        if (pin->flags & polyphonicSource)
            continue;
        // The connectors are removed before the pin they end on is deleted.
        pin->DeleteConnectors();
        delete pin;
        plugs.erase(plugs.begin() + static_cast<std::ptrdiff_t>(i));
        const size_t entry = i - firstWatchedPin;
        // The matching entry goes with the pin; otherwise the later pins would store into their
        // neighbours' parameters.
        if (entry < watched_.size())
            watched_.erase(watched_.begin() + static_cast<std::ptrdiff_t>(entry));
    }
    // store finds its entry through PlugIndex, so the indices must close up after the erasures.
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        plugs[i]->PlugIndex = static_cast<int16_t>(i);
        plugs[i]->descriptionIndex = static_cast<int32_t>(i);
    }
}
