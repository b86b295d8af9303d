// The application's tick and the receiving end of the engine-to-GUI queue.

#include <algorithm>
#include <cmath>
#include <iostream>

#include <tinyxml.h>

#include "app/IMVAppManaged.h"
#include "app/MorvalentAppBase.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "engine/MessageIds.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"

namespace
{
constexpr int kCpuSamples = CMorvalentAppBase::kCpuReportSamples;

void setOffline(CContainer* root, bool offline)
{
    CPatchManager* manager = root ? root->get_patch_manager() : nullptr;
    if (!manager)
        return;
    if (PatchParameter_base* parameter = manager->GetHostGeneratedParameter(HC_PROCESSOR_OFFLINE, true, root, L""))
    {
        const bool value = offline;
        parameter->SetValueRaw(0, &value, 1, 0, -1);
    }
}
} // namespace

// Each sample moves the average by a tenth of its distance and the median one step of
// 0.005 times that average towards itself. The tick delivers thousands of reports, so the
// chains of dependent operations are kept short: the average is taken as 0.9 a + 0.1 x two
// samples at a time (the same recurrence, rounded a little differently), and the median picks
// between its two candidate moves instead of computing the step's sign.
void CMorvalentAppBase::addCpuReport(const uint16_t (&samples)[kCpuReportSamples])
{
    float x[kCpuSamples];
    float peak = cpuPeakReset ? 0.0f : cpuPeak;
    cpuPeakReset = false;
    for (int k = 0; k < kCpuSamples; ++k)
    {
        x[k] = samples[k] * cpuScale;
        peak = std::max(peak, x[k]);
    }
    float steps[kCpuSamples];
    float average = cpuAverage;
    for (int k = 0; k < kCpuSamples; k += 2)
    {
        const float first = 0.9f * average + 0.1f * x[k];
        average = 0.81f * average + (0.09f * x[k] + 0.1f * x[k + 1]);
        steps[k] = 0.005f * first;
        steps[k + 1] = 0.005f * average;
    }
    float median = cpuMedian;
    for (int k = 0; k < kCpuSamples; ++k)
    {
        const float up = median + steps[k];
        const float down = median - steps[k];
        median = x[k] >= median ? up : down;
    }
    cpuAverage = average;
    cpuMedian = median;
    cpuPeak = peak;
}

bool CMorvalentAppBase::OnTimer()
{
    if (liveModuleUpdatePending)
    {
        liveModuleUpdatePending = false;
        UpdateLiveModules();
    }
    if (inTimer)
        return true;
    inTimer = true;

    runtime.serviceQueues();

    if (dspInvalid)
    {
        dspInvalid = false;
        MorvalentDoc* doc = Document();
        if (SynthRunning() && doc && doc->root())
        {
            int timing = 0;
            doc->root()->GetTimingRequirements(timing);
            if (timing == timingOfRun)
            {
                runtime.setPendingPatch(exportEnginePatch());
                runtime.DoAsyncRestart();
                runtime.wakeSwapWorker();
            }
            else
            {
                Run();
            }
        }
    }

    if (--watchdogCountdown == 0 && onWatchdog)
        onWatchdog(true);

    inTimer = false;
    return true;
}

void CMorvalentAppBase::serviceQueues()
{
    if (!inTimer)
        runtime.serviceQueues();
}

void CMorvalentAppBase::onDocumentChanged()
{
    // Handles of another document would name unrelated objects in this one.
    highlightedModules.clear();
    if (Document())
        onWatchdog = [this](bool offline) {
            if (MorvalentDoc* doc = Document())
                setOffline(doc->root(), offline);
        };
    else
        onWatchdog = nullptr;
    watchdogCountdown = 0;
    if (onWatchdog)
        onWatchdog(true);
}

bool CMorvalentAppBase::onQueMessageReady(int handle, int msgId, vorn::hosting::my_input_stream& payload)
{
    if (watchdogCountdown <= 0 && onWatchdog)
        onWatchdog(false);
    watchdogCountdown = watchdogReload;

    if (handle == engine_messages::masterHandle)
    {
        OnDspMsg(msgId, payload);
        return true;
    }
    MorvalentDoc* doc = Document();
    if (!doc)
        return false;
    // The cast searches the object's whole class tree: once per handle while the registry stays.
    const UniqueSnowflakeOwner* registry = doc->handleOwner();
    MessageTargetLookup& last = lastMessageTarget;
    if (last.registry != registry || last.revision != registry->revision() || last.handle != handle)
        last = {registry, registry->revision(), handle,
                dynamic_cast<ui_msg_target*>(registry->HandleToObjectWithNull(handle))};
    ui_msg_target* const target = last.target;
    if (!target)
        return false;
    target->OnDspMsg(msgId, payload);
    return true;
}

bool CMorvalentAppBase::readMessageBox(vorn::hosting::my_input_stream& payload, std::wstring& text, int32_t& flags)
{
    // A negative count, or one past the payload, fails the read: the message is skipped.
    payload >> text;
    payload >> flags;
    return !payload.failed();
}

void CMorvalentAppBase::OnDspMsg(int msgId, vorn::hosting::my_input_stream& payload)
{
    switch (msgId)
    {
    case engine_messages::cpuHistory:
    {
        uint16_t samples[kCpuSamples] = {};
        payload.Read(samples, sizeof samples);
        addCpuReport(samples);
        return;
    }
    case engine_messages::done:
        renderRunning = false;
        if (runtime.buildFailed())
            reportFeedbackError(runtime.feedbackTrace());
        OnSynthStopped();
        if (restartRequested.exchange(false))
            OnRunPlay();
        return;
    case engine_messages::messageBox:
    {
        std::wstring text;
        int32_t flags = 0;
        if (readMessageBox(payload, text, flags))
            ApplicationBase::MvMessageBox(text.c_str(), L"", flags);
        return;
    }
    case engine_messages::consoleLine:
    {
        // The engine's console lines are printed here, never on the audio thread.
        int32_t stream = 0;
        std::wstring text;
        payload >> stream;
        payload >> text;
        if (!payload.failed())
            (stream == 2 ? std::cerr : std::cout) << WStringToUtf8(text) << std::endl;
        return;
    }
    case engine_messages::refresh:
        if (runtime.ProcessingCompleted())
            runtime.OnSynthThreadExit();
        return;
    default:
        return;
    }
}

vorn::hosting::interThreadQue* CMorvalentAppBase::MessageQueToDspOrNull()
{
    return SynthRunning() ? &runtime.MessageQueToDsp() : nullptr;
}

vorn::hosting::QueuedUsers* CMorvalentAppBase::PendingDspClients()
{
    return SynthRunning() ? &runtime.PendingDspClients() : nullptr;
}

int CMorvalentAppBase::sendSdkMessageToAudio(int handle, int msgId, int length, const void* data)
{
    return runtime.sendSdkMessageToAudio(handle, msgId, length, data);
}
