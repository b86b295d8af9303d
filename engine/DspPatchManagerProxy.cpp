/*
 * Forwards a small set of calls to the parameter manager that the oversampler itself belongs to,
 * and drops them when there is none. The target is looked up through outer() on each call and
 * nothing is cached, so the answer follows the oversampler's current surroundings. The two calls
 * that carry a timestamp pass it through toOuter() first; the rest go on with their arguments
 * unchanged.
 */
#include "engine/DspPatchManagerProxy.h"

#include "engine/ug_oversampler.h"

// The container is not kept: the calls that concern one receive it as an argument.
DspPatchManagerProxy::DspPatchManagerProxy(ug_container* /*container*/, ug_oversampler* oversampler)
    : oversampler_(oversampler)
{
}

// The ug_base:: qualifier calls that version directly, without virtual dispatch. Should
// ug_oversampler override the method to hand out this proxy, an unqualified call would lead
// straight back here.
IDspPatchManager* DspPatchManagerProxy::outer() const
{
    // The oversampler's own parameter set as a module: that of the container holding it.
    return oversampler_ ? oversampler_->ug_base::get_patch_manager() : nullptr;
}

void DspPatchManagerProxy::OnMidi(ug_container* container, int64_t timestamp, const uint8_t* message, int32_t size,
                                  bool controllersOnly)
{
    // A non-null manager also proves that oversampler_ is non-null, so toOuter() needs no check of
    // its own. The container stays the inner one.
    if (IDspPatchManager* manager = outer())
        manager->OnMidi(container, oversampler_->toOuter(timestamp), message, size, controllersOnly);
}

void DspPatchManagerProxy::vst_Automation(ug_container* container, int64_t timestamp, int32_t controllerId,
                                          float normalised, bool driveHostControls, bool driveParameters)
{
    if (IDspPatchManager* manager = outer())
        manager->vst_Automation(container, oversampler_->toOuter(timestamp), controllerId, normalised,
                                driveHostControls, driveParameters);
}

dsp_patch_parameter_base* DspPatchManagerProxy::GetHostControl(int32_t hostControl, int32_t moduleHandle)
{
    // Without an outer manager the lookup reports null, the same as for a parameter that is not
    // found, so callers need a null check.
    IDspPatchManager* manager = outer();
    return manager ? manager->GetHostControl(hostControl, moduleHandle) : nullptr;
}

dsp_patch_parameter_base* DspPatchManagerProxy::GetParameter(int32_t moduleHandle, int32_t moduleParamId)
{
    IDspPatchManager* manager = outer();
    return manager ? manager->GetParameter(moduleHandle, moduleParamId) : nullptr;
}

void DspPatchManagerProxy::ConnectHostControl2(int32_t hostControl, UPlug* pin)
{
    if (IDspPatchManager* manager = outer())
        manager->ConnectHostControl2(hostControl, pin);
}

FeedbackTrace* DspPatchManagerProxy::InitSetDownstream(ug_container* container)
{
    IDspPatchManager* manager = outer();
    return manager ? manager->InitSetDownstream(container) : nullptr;
}

void DspPatchManagerProxy::setupContainerHandles(ug_container* container)
{
    if (IDspPatchManager* manager = outer())
        manager->setupContainerHandles(container);
}
