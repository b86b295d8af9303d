// Running and stopping the engine: the document as a serialised patch, the
// driver that plays it, the runtime's build and the render-host thread.

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iostream>

#include <tinyxml.h>

#include "app/IMVAppManaged.h"
#include "app/MorvalentAppBase.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "engine/FeedbackTrace.h"
#include "engine/IO_base.h"
#include "engine/MvException.h"
#include "parameters/XmlTreeOut.h"
#include "registry/UgDatabase.h"

namespace
{
// ORed flag bits that ExportFlagsScope puts into CDocOb::exportFlags for the length of one export.
constexpr int32_t kLiveEngineExport = 0x2001;
constexpr int kWaveRecorder = 1;
constexpr int kSoundIn = 4;
constexpr int kSoundOut = 8;
constexpr float kFallbackRate = 44100.0f;
constexpr int kFallbackBufferMs = 100;

void engineRunningChanged(IMVAppManaged* window)
{
    if (window)
        window->AppPropertyChanged(L"EngineRunning");
}

// The export flags stay set only while the patch is written, whatever leaves the export.
class ExportFlagsScope
{
public:
    ExportFlagsScope() { CDocOb::exportFlags = kLiveEngineExport; }
    // Resets to 0, not to the former value, so two scopes must not nest: the inner one would end
    // the outer one's flags early.
    ~ExportFlagsScope() { CDocOb::exportFlags = 0; }
    // A copy would clear the flags when it died, while the original was still exporting.
    ExportFlagsScope(const ExportFlagsScope&) = delete;
    ExportFlagsScope& operator=(const ExportFlagsScope&) = delete;
};
} // namespace

// Both limits are included: 192000 is kept, 8000 becomes 44100. A NaN fails both comparisons and
// also falls back.
float CMorvalentAppBase::usableSampleRate(float stored)
{
    return stored >= 11025.0f && stored <= 192000.0f ? stored : kFallbackRate;
}

// 5 and 200 are kept; 0 or 201 becomes 100.
int CMorvalentAppBase::usableBufferMs(int stored)
{
    return stored >= 5 && stored <= 200 ? stored : kFallbackBufferMs;
}

// The window is told even when there is no document or the build failed, so it can show the state
// that really resulted.
void CMorvalentAppBase::OnRunPlay()
{
    if (Document())
        Run();
    engineRunningChanged(appManaged);
}

void CMorvalentAppBase::OnToggleRun()
{
    if (SynthRunning())
        OnRunStop();
    else
        OnRunPlay();
}

// Does not tell the window; OnSynthStopped sends that notice.
void CMorvalentAppBase::OnRunStop()
{
    runtime.Stop();
}

void CMorvalentAppBase::Run()
{
    // The null path walks the loop remembered from an earlier report. -2 is every bit except the 1
    // that reportFeedbackError passes.
    ApplyHighlights(-2, nullptr);
    runtime.Stop();
    if (BuildSynth())
    {
        // Set before the thread starts, so a WaitForRenderComplete that follows at once cannot
        // find it still false.
        renderRunning = true;
        runtime.StartBackgroundProcessing();
        return;
    }
    std::cout << "Run(): Failed to BuildSynth()" << std::endl;
}

// TinyXML's LinkEndChild takes ownership, so the declaration is freed with the document.
std::unique_ptr<TiXmlDocument> CMorvalentAppBase::exportEnginePatch()
{
    auto patch = std::make_unique<TiXmlDocument>();
    patch->LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    XmlTreeOut out(patch.get());
    writeEnginePatch(out);
    return patch;
}

// Needs a document with a root; BuildSynth checks both before it exports.
void CMorvalentAppBase::writeEnginePatch(XmlOut& out)
{
    ExportFlagsScope exporting;
    out.open("Document");
    out.open("DSP");
    if (CModuleFactory* factory = CDocOb::moduleFactory())
        factory->ClearSerialiseFlags(false);
    Document()->root()->writeXml(out, EXPORT_ENGINE_PATCH);
    out.close();
    out.close();
}

// Exports the document, picks a driver, hands both to the runtime and lets it prepare. Without a
// document, a root or at least one driver it returns false before touching the runtime, which also
// makes the later front() valid.
bool CMorvalentAppBase::BuildSynth()
{
    MorvalentDoc* doc = Document();
    if (!doc || !doc->root() || audioDrivers.empty())
        return false;

    std::unique_ptr<TiXmlDocument> patch;
    int timing = 0;
    IO_base* driver = nullptr;
    {
        patch = exportEnginePatch();
        // Cleared only after the export has returned, so an export that throws leaves the mark as
        // it was.
        dspInvalid = false;
        driver = GetAudioDriver();
        doc->root()->GetTimingRequirements(timing);
        // The first driver stands in when the stored device is not offered or the patch has
        // neither sound input nor output. With timing 1 (recorder only), 1 & 12 is 0, so the first
        // driver runs with real time off; with timing 8 the stored device's driver is kept.
        if (!driver || (timing & (kSoundIn | kSoundOut)) == 0)
        {
            driver = audioDrivers.front().get();
            // Without a Wave Recorder the null driver keeps pace with the wall clock.
            driver->setRealTime((timing & kWaveRecorder) == 0);
        }
    }

    runtime.Clear();
    runtime.setPendingPatch(std::move(patch));
    const float rate = usableSampleRate(settings.SampleRate);
    driver->setSampleRate(static_cast<int>(rate));
    // Clamped before the cast, so a stored 7 becomes 2 rather than an unexpected enum value.
    const int latency = std::clamp(settings.LatencyCompensation, 0, 2);
    runtime.Init(driver, settings.AudioOutDevice, timing, static_cast<ElatencyContraintType>(latency));
    timingOfRun = timing;

    bool ok = false;
    try
    {
        // Each handler below leaves ok false, so Run sees a thrown failure just like a refused
        // one.
        ok = runtime.prepareToPlay();
    }
    catch (const FeedbackTrace& loop)
    {
        // The first build of a run fails before any render-host thread could report it.
        reportFeedbackError(loop);
    }
    catch (const MvException& failure)
    {
        if (!failure.message.empty())
            MvMessageBox(failure.message.c_str(), L"", 0);
    }
    catch (const std::exception& failure)
    {
        std::cerr << "Engine build failed: " << failure.what() << '\n';
    }
    // At 48000 Hz and 480 frames a callback lasts 10000 microseconds and the scale is 0.0001, so a
    // 5000 microsecond sample scales to 0.5. The minimum of 1 avoids dividing by a buffer size of
    // zero.
    if (ok)
    {
        // Reports still held were measured under the old scale.
        takeCpuReports();
        // The engine's "cput" samples are microseconds per driver callback.
        cpuScale = static_cast<float>(rate / (std::max(driver->getBufferSize(), 1) * 1e6));
    }
    return ok;
}

void CMorvalentAppBase::OnSynthStopped()
{
    engineRunningChanged(appManaged);
}

// Blocks the caller with no time limit, but runs OnTimer about every 10 ms so that timer work goes
// on meanwhile.
void CMorvalentAppBase::WaitForRenderComplete()
{
    while (renderRunning)
    {
        OnTimer();
        timespec wait{0, 10000000};
        // nanosleep writes the time left back into wait, so a sleep broken by a signal resumes
        // instead of starting over.
        while (nanosleep(&wait, &wait) == -1 && errno == EINTR)
        {
        }
    }
}

// Goes to every driver, so the value holds whichever one BuildSynth picks later.
void CMorvalentAppBase::SetLatency(int ms)
{
    settings.AudioDriverBufferSizeMs = ms;
    for (const auto& driver : audioDrivers)
        driver->setLatency_ms(ms);
}

// The pointers are borrowed from the drivers, whose lists are made again on each call; don't keep
// them past the next one.
std::vector<IO_output_info*> CMorvalentAppBase::getAudioDriversInfo()
{
    std::vector<IO_output_info*> devices;
    for (const auto& driver : audioDrivers)
    {
        driver->MakeDriverList();
        for (const auto& device : driver->descriptions())
            devices.push_back(device.get());
    }
    return devices;
}

std::vector<driverInfo> CMorvalentAppBase::getMidiDriversInfo()
{
    return midiDriver_ ? midiDriver_->GetDriverList() : std::vector<driverInfo>{};
}

// Null when no listed device has the stored ID; BuildSynth then turns to the first driver.
IO_base* CMorvalentAppBase::GetAudioDriver()
{
    for (IO_output_info* device : getAudioDriversInfo())
    {
        if (device->getUniqueID() == settings.AudioOutDevice)
            return device->driver();
    }
    return nullptr;
}

// Reading has a side effect: pending reports are taken in first, then a reset of the peak is
// requested.
std::pair<float, float> CMorvalentAppBase::GetCpuLoad()
{
    takeCpuReports();
    cpuPeakReset = true;
    return {cpuPeak, cpuMedian};
}
