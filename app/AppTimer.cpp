// The application's tick and the receiving end of the engine-to-GUI queue.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>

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

namespace
{
// Each sample moves the average by a tenth of its distance and the median one step of
// 0.005 times that average towards itself. The average is taken as 0.9 a + 0.1 x two
// samples at a time (the same recurrence, rounded a little differently), and the median picks
// between its two candidate moves instead of computing the step's sign.

// Four lanes of one operation each: the same rounding as four scalar operations.
using Lanes = float __attribute__((vector_size(16)));
using SampleLanes = uint16_t __attribute__((vector_size(8)));
using WideLanes = int32_t __attribute__((vector_size(16)));
constexpr int kLaneGroups = kCpuSamples / 4;

/// One report's samples scaled, and the median's steps from the average, which it returns. Only the
/// average's own recurrence is a chain; the products around it are taken four samples at a time.
inline float followAverage(const uint16_t (&samples)[kCpuSamples], float scale, float average, float (&x)[kCpuSamples],
                           float (&steps)[kCpuSamples], Lanes& top)
{
    Lanes scaled[kLaneGroups];
    Lanes tenths[kLaneGroups];
    for (int g = 0; g < kLaneGroups; ++g)
    {
        SampleLanes raw;
        std::memcpy(&raw, samples + 4 * g, sizeof raw);
        scaled[g] = __builtin_convertvector(__builtin_convertvector(raw, WideLanes), Lanes) * scale;
        tenths[g] = 0.1f * scaled[g];
        top = top < scaled[g] ? scaled[g] : top;
        std::memcpy(x + 4 * g, &scaled[g], sizeof(Lanes));
    }
    // 0.09 x of the first sample of each pair plus 0.1 x of the second.
    const Lanes pairs[2] = {
        __builtin_shufflevector(0.09f * scaled[0], 0.09f * scaled[1], 0, 2, 4, 6) +
            __builtin_shufflevector(tenths[0], tenths[1], 1, 3, 5, 7),
        __builtin_shufflevector(0.09f * scaled[2], 0.09f * scaled[3], 0, 2, 4, 6) +
            __builtin_shufflevector(tenths[2], tenths[3], 1, 3, 5, 7)};
    float tenth[kCpuSamples];
    float pairSum[kCpuSamples / 2];
    std::memcpy(tenth, tenths, sizeof tenth);
    std::memcpy(pairSum, pairs, sizeof pairSum);
    for (int j = 0; j < kCpuSamples / 2; ++j)
    {
        const float first = 0.9f * average + tenth[2 * j];
        average = 0.81f * average + pairSum[j];
        steps[2 * j] = 0.005f * first;
        steps[2 * j + 1] = 0.005f * average;
    }
    return average;
}

inline float followMedian(const float (&x)[kCpuSamples], const float (&steps)[kCpuSamples], float median)
{
    for (int k = 0; k < kCpuSamples; ++k)
    {
        const float up = median + steps[k];
        const float down = median - steps[k];
        median = x[k] >= median ? up : down;
    }
    return median;
}
} // namespace

void CMorvalentAppBase::addCpuReport(vorn::hosting::my_input_stream& payload)
{
    if (heldCpuReports == kCpuReportBatch)
        takeCpuReports();
    uint16_t(&samples)[kCpuSamples] = cpuReports[heldCpuReports++];
    std::fill(std::begin(samples), std::end(samples), uint16_t{0}); // what a short payload lacks
    payload.Read(samples, sizeof samples);
}

// A tick brings thousands of reports, and each report's average and median are chains of dependent
// steps. Taken one report at a time, as they arrive, the chains run one after the other; here the
// average of the next report is followed while the median follows this one, the same operations in
// the same order for each.
void CMorvalentAppBase::takeCpuReports()
{
    const int count = heldCpuReports;
    if (count == 0)
        return;
    heldCpuReports = 0;
    const float scale = cpuScale;

    float peak = cpuPeakReset ? 0.0f : cpuPeak;
    cpuPeakReset = false;
    const bool ordered = scale >= 0.0f && scale <= std::numeric_limits<float>::max();
    if (!ordered)
        for (int r = 0; r < count; ++r)
            for (uint16_t sample : cpuReports[r])
                peak = std::max(peak, sample * scale);

    // Two sets of buffers in turn, each named by itself: the median's loop then reads them at fixed places.
    float x[kCpuSamples], steps[kCpuSamples];
    float nextX[kCpuSamples] = {}, nextSteps[kCpuSamples] = {}; // filled before read; the compiler cannot tell
    // Scaled samples are neither NaN nor negative, so their largest is the same in any order.
    Lanes top = {};
    float average = followAverage(cpuReports[0], scale, cpuAverage, x, steps, top);
    float median = cpuMedian;
    for (int r = 0;;)
    {
        if (r + 1 < count)
            average = followAverage(cpuReports[r + 1], scale, average, nextX, nextSteps, top);
        median = followMedian(x, steps, median);
        if (++r == count)
            break;
        if (r + 1 < count)
            average = followAverage(cpuReports[r + 1], scale, average, x, steps, top);
        median = followMedian(nextX, nextSteps, median);
        if (++r == count)
            break;
    }
    if (ordered)
        for (int lane = 0; lane < 4; ++lane)
            peak = std::max(peak, top[lane]);
    cpuAverage = average;
    cpuMedian = median;
    cpuPeak = peak;
}

float CMorvalentAppBase::cpuLoadAverage()
{
    takeCpuReports();
    return cpuAverage;
}

float CMorvalentAppBase::cpuLoadMedian()
{
    takeCpuReports();
    return cpuMedian;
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
    takeCpuReports();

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
    {
        runtime.serviceQueues();
        takeCpuReports();
    }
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
        if (msgId != engine_messages::cpuHistory)
            takeCpuReports(); // whatever the message leads to sees the statistics so far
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
        addCpuReport(payload);
        return;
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
