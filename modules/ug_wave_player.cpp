#include "modules/ug_wave_player.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <sys/stat.h>

#include "engine/IMvAudioMaster.h"
#include "engine/EngineMessages.h"
#include "engine/IMvShellDsp.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "modules/module_file_worker.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Wave Player", 522, 323, nullptr,
                                                    &ug_wave_player::CreateObject, 0x100);

constexpr int pinGate = 0;
constexpr int pinPitch = 1;
constexpr int pinLeft = 2;
constexpr int pinRight = 3;
constexpr int pinFileName = 4;

constexpr int fractionBits = 19;           // below the 5 bits of the interpolation row
constexpr uint32_t fractionMask = (1u << fractionBits) - 1;
constexpr uint32_t phaseMask = (1u << ug_wave_player::phaseBits) - 1;
constexpr int tableRowLength = 8;
constexpr float fractionOne = static_cast<float>(1u << fractionBits);
constexpr float outputScale = 1.0f / static_cast<float>(1u << (fractionBits + 1)); // half: full scale plays at 0.5
} // namespace

/// The player's file work: what it asks for, done by the file worker (or in line offline), and what it
/// answers. The audio thread writes the request and reads the answer only while the state says so.
class WavePlayerLoader final : public module_file_worker::Job
{
public:
    enum : int
    {
        idle,  ///< the audio thread's: nothing asked
        asked, ///< the loader's: the request is being worked on
        done,  ///< the audio thread's again: the answer waits to be taken
    };
    /// Longest name handed over whole; no path longer than this opens anyway.
    static constexpr size_t longestName = 4096;

    WavePlayerLoader() { name.reserve(longestName); }
    ~WavePlayerLoader() override;

    /// Deletes what stopped playing; answers a request. // [file worker, or audio thread offline]
    void serve() noexcept override;

    std::atomic<int> state{idle};
    // The request.
    std::wstring name;
    bool nameCut = false;
    bool reportFailure = true;
    IMvShellDsp* shell = nullptr;
    std::wstring moduleName; ///< for the message boxes' "<module> : " prefix
    // The answer.
    OpenedWave* result = nullptr; ///< null: nothing to play
    bool succeeded = false;       ///< opened, or nothing named
    std::wstring report;          ///< a message box's whole text; empty: none
    std::wstring console;         ///< the console line; empty: none
    /// What stopped playing, for the worker to delete.
    std::atomic<OpenedWave*> retired{nullptr};

private:
    void load() noexcept;
};

void mv_static_library_init_ug_wave_player()
{
    (void)registered;
}

ug_base* ug_wave_player::CreateObject()
{
    return new ug_wave_player;
}

ug_base* ug_wave_player::Create()
{
    return new ug_wave_player;
}

void ug_wave_player::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Gate", DR_IN, DT_AUDIO, L"10", L"", 0x1, L"Triggers wave file playback", &gateBuffer);
    ListPin(pins, nullptr, L"Pitch Shift", DR_IN, DT_AUDIO, L"5", L"100, 0, 10, 0", 0x1,
            L"1 Volt per Octave, 5V = Original Pitch", &pitchBuffer);
    ListPin(pins, nullptr, L"Left Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &leftBuffer);
    ListPin(pins, nullptr, L"Right Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &rightBuffer);
    ListPin(pins, &fileNameValue, L"File Name", DR_IN, DT_TEXT, L"Wavefile", L"wav", 0x10,
            L"Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.");
}

ug_wave_player::~ug_wave_player()
{
    if (loader)
        module_file_worker::detach(loader.get());
    delete opened;
}

void ug_wave_player::Open()
{
    interpolationTable = GetInterpolationtable();
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    realTime = shell && shell->isRealTime();
    pollFrames = std::max(audioMaster ? audioMaster->BlockSize() : 1, 1);
    if (!loader)
    {
        loader = std::make_shared<WavePlayerLoader>();
        loader->shell = shell;
        loader->moduleName = DebugModuleName(false);
        // Set-pin values reach the pin's text in place: room for any name a path can hold.
        fileNameValue.reserve(WavePlayerLoader::longestName);
        if (realTime)
            module_file_worker::attach(loader);
    }
    for (int index : {pinLeft, pinRight})
    {
        if (UPlug* out = GetPlug(index))
            out->TransmitState(sampleClock, ST_ONE_OFF);
    }
    ug_base::Open();
}

void ug_wave_player::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    if (!pin)
        return;
    switch (pin->getPlugIndex())
    {
    case pinFileName:
        if (!loader)
            return;
        if (loader->state.load(std::memory_order_acquire) != WavePlayerLoader::idle)
        {
            nameChangedMeanwhile = true; // asked once the request under way is answered
            return;
        }
        if (fileNameValue == (opened ? opened->name : std::wstring_view{}))
            return;
        askForFile();
        if (!realTime)
            takeLoadedFile(time);
        break;
    case pinGate:
        gateCheck = std::max<int>(state, 1);
        if (cursor)
        {
            SetProcessFunction(&ug_wave_player::sub_process_file);
        }
        else
        {
            SetProcessFunction(&ug_wave_player::sub_process_file_silence);
            stopOutputs(time);
        }
        break;
    case pinPitch:
        pitchState = state;
        if (cursor)
            increment = calc_increment(pin->getValue());
        break;
    default:
        break;
    }
}

void ug_wave_player::askForFile() noexcept
{
    loader->name.assign(fileNameValue.data(), std::min(fileNameValue.size(), WavePlayerLoader::longestName));
    loader->nameCut = fileNameValue.size() > WavePlayerLoader::longestName;
    // Every voice of a polyphonic container opens the file; one report is enough.
    loader->reportFailure = pp_voice_num <= 1;
    nameChangedMeanwhile = false;
    edgeWhileLoading = false;
    loading = true;
    loader->state.store(WavePlayerLoader::asked, std::memory_order_release);
    if (realTime)
        RunDelayed<&ug_wave_player::pollLoader>(sampleClock + pollFrames);
    else
        loader->serve(); // offline: in line, so that what renders never depends on the worker's timing
}

void ug_wave_player::pollLoader() noexcept
{
    takeLoadedFile(sampleClock);
}

void ug_wave_player::takeLoadedFile(int64_t time) noexcept
{
    if (loader->state.load(std::memory_order_acquire) != WavePlayerLoader::done)
    {
        RunDelayed<&ug_wave_player::pollLoader>(sampleClock + pollFrames);
        return;
    }
    if (opened)
    {
        if (!realTime)
        {
            delete opened;
        }
        else
        {
            // The worker deletes what stopped playing; until it took the last one, this one keeps playing.
            OpenedWave* empty = nullptr;
            if (!loader->retired.compare_exchange_strong(empty, opened, std::memory_order_acq_rel))
            {
                RunDelayed<&ug_wave_player::pollLoader>(sampleClock + pollFrames);
                return;
            }
        }
    }
    opened = std::exchange(loader->result, nullptr);
    cursor = opened ? opened->cursor.get() : nullptr;
    readPointer = nullptr;
    blockEnd = nullptr;

    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    if (shell && !loader->console.empty())
        PostConsoleLine(shell->MessageQueToGui(), 1, {loader->console});
    if (shell && !loader->report.empty())
        PostMessageBox(shell->MessageQueToGui(), {loader->report}, 0);

    ResetStaticOutput();
    if (loader->succeeded)
    {
        // The new file waits for the next rising gate edge.
        SetProcessFunction(&ug_wave_player::sub_process_file);
        fileRoutine = &ug_wave_player::sub_process_file_silence;
    }
    else
    {
        SetProcessFunction(&ug_wave_player::sub_process_file_silence);
        stopOutputs(time);
    }
    loading = false;
    if (edgeWhileLoading && cursor)
        retrigger_sample(time); // a gate that rose after the name changed starts the new file now
    edgeWhileLoading = false;
    const bool askAgain =
        nameChangedMeanwhile && std::wstring_view(fileNameValue) != std::wstring_view(loader->name);
    nameChangedMeanwhile = false;
    loader->state.store(WavePlayerLoader::idle, std::memory_order_release);
    if (askAgain)
        askForFile();
}

void WavePlayerLoader::serve() noexcept
{
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
    if (state.load(std::memory_order_acquire) != asked)
        return;
    load();
    state.store(done, std::memory_order_release);
}

void WavePlayerLoader::load() noexcept
{
    delete result;
    result = nullptr;
    succeeded = false;
    try
    {
        report.clear();
        console.clear();
        if (name.empty())
        {
            succeeded = true;
            return;
        }

        const std::wstring path = shell ? shell->ResolveFilename(name, L"wav") : name;
        const std::string utf8Path = WStringToUtf8(path);
        console = L"ug_wave_player FileName:" + name + L"\n  resolved: " + path;

        std::wstring failure = L"Can't open: " + path + L". Check: filename is correct, check it's a WAVE file";
        if (BundleInfo::instance().isEditor)
            failure += L", check your directory settings (Audio/Preferences).";

        auto fail = [&](const std::wstring& why) {
            if (reportFailure)
                report = moduleName + L" : " + failure + why;
        };
        if (nameCut)
        {
            fail(L": the name is too long");
            return;
        }
        // A FIFO, a device or a folder would block the reader, or read as something else: never opened.
        struct stat status = {};
        if (::stat(utf8Path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        {
            fail(L": not a regular file");
            return;
        }

        auto wave = std::make_unique<OpenedWave>();
        std::wstring why;
        try
        {
            wave->cursor = wave->streaming.open(utf8Path);
        }
        catch (const std::bad_alloc&)
        {
            throw;
        }
        catch (const std::exception& error)
        {
            why = L": " + Utf8ToWstring(error.what());
            wave->cursor.reset();
        }
        if (!wave->cursor)
        {
            fail(why);
            return;
        }
        if (wave->streaming.waveFormat.nChannels > 2)
        {
            report = moduleName + L" : Multichannel WAVE file format is not supported";
            return;
        }
        wave->name = name;
        result = wave.release();
        succeeded = true;
    }
    catch (...)
    {
        // Out of memory: as a file that cannot be opened.
        delete result;
        result = nullptr;
        succeeded = false;
    }
}

WavePlayerLoader::~WavePlayerLoader()
{
    delete result;
    delete retired.exchange(nullptr);
}

int32_t ug_wave_player::calc_increment(float v) const noexcept
{
    if (std::isnan(v))
        return 0;
    const float fileRate = opened ? static_cast<float>(opened->streaming.waveFormat.nSamplesPerSec) : 0.0f;
    // 2^(10v - 5) is 2^((v - 0.5) × 10); this form is exact at whole volts.
    const float ratio = std::exp2(v * 10.0f - 5.0f) * fileRate / getSampleRate();
    const float scaled = ratio * static_cast<float>(1u << phaseBits);
    if (!(scaled >= 0.0f))
        return 0;
    if (!(scaled < 2147483648.0f))
        return 2147483647;
    return static_cast<int32_t>(scaled);
}

void ug_wave_player::retrigger_sample(int64_t time) noexcept
{
    if (!cursor || !interpolationTable)
        return;
    cursor->Reset();
    SetProcessFunction(&ug_wave_player::sub_process_file);
    fileRoutine = cursor->file().waveFormat.nChannels == 1 ? &ug_wave_player::sub_process_file_mono
                                                           : &ug_wave_player::sub_process_file_stereo;
    phase = 0;
    const WavSampleBlock block = cursor->GetMoreSamples(true);
    readPointer = block.samples;
    blockEnd = block.samples + std::max(block.count, 0);
    for (int index : {pinLeft, pinRight})
    {
        if (UPlug* out = GetPlug(index))
            out->TransmitState(time, ST_RUN);
    }
    if (UPlug* pitch = GetPlug(pinPitch))
        increment = calc_increment(pitch->getValue());
}

void ug_wave_player::stopOutputs(int64_t time) noexcept
{
    for (int index : {pinLeft, pinRight})
    {
        if (UPlug* out = GetPlug(index))
            out->TransmitState(time, ST_STATIC);
    }
}

void ug_wave_player::writeSilence(int bufferOffset, int sampleFrames) noexcept
{
    if (sampleFrames <= 0)
        return;
    for (float* out : {leftBuffer, rightBuffer})
    {
        if (out)
            std::fill_n(out + bufferOffset, sampleFrames, 0.0f);
    }
}

void ug_wave_player::sub_process_file(int bufferOffset, int sampleFrames) noexcept
{
    if (gateCheck == 0 || !gateBuffer)
    {
        (this->*fileRoutine)(bufferOffset, sampleFrames);
        return;
    }

    // The file routine runs over the samples between edges, with the clock at the
    // first of them, so that what it sends is timed exactly.
    const int64_t startClock = sampleClock;
    const float* gate = gateBuffer + bufferOffset;
    int done = 0;
    for (int i = 0; i < sampleFrames; ++i)
    {
        const bool high = gate[i] > 0.0f;
        if (high == gateHigh)
            continue;
        if (i > done)
        {
            (this->*fileRoutine)(bufferOffset + done, i - done);
            sampleClock = startClock + i;
            done = i;
        }
        gateHigh = high;
        if (high)
        {
            retrigger_sample(startClock + i);
            edgeWhileLoading = loading; // the edge belongs to the file on its way too
        }
    }
    if (done < sampleFrames)
        (this->*fileRoutine)(bufferOffset + done, sampleFrames - done);
    sampleClock = startClock;

    if (gateCheck == 1)
        gateCheck = 0; // a static gate needs one scan only
}

void ug_wave_player::sub_process_file_silence(int bufferOffset, int sampleFrames) noexcept
{
    if (static_output_count >= 0)
        writeSilence(bufferOffset, sampleFrames);
    static_output_count = std::max(static_output_count - sampleFrames, -1);
    if (gateCheck == 0 && static_output_count < 1)
        SetProcessFunction(&ug_base::process_sleep);
}

void ug_wave_player::sub_process_file_mono(int bufferOffset, int sampleFrames) noexcept
{
    play<1>(bufferOffset, sampleFrames);
}

void ug_wave_player::sub_process_file_stereo(int bufferOffset, int sampleFrames) noexcept
{
    play<2>(bufferOffset, sampleFrames);
}

template <int Channels>
void ug_wave_player::play(int bufferOffset, int sampleFrames) noexcept
{
    if (!cursor || !interpolationTable || !readPointer || !leftBuffer || !rightBuffer || !gateBuffer ||
        !pitchBuffer)
    {
        writeSilence(bufferOffset, sampleFrames);
        return;
    }
    float* left = leftBuffer + bufferOffset;
    float* right = rightBuffer + bufferOffset;
    const float* gate = gateBuffer + bufferOffset;
    const float* pitch = pitchBuffer + bufferOffset;
    const int32_t fixedStep = increment;
    const bool pitchStreams = pitchState == ST_RUN;

    for (int j = 0; j < sampleFrames; ++j)
    {
        const int32_t step = pitchStreams ? calc_increment(pitch[j]) : fixedStep;

        if (phase > phaseMask)
        {
            // Past the block end the overshoot is dropped anyway: stop at the end.
            const ptrdiff_t advance = static_cast<ptrdiff_t>(phase >> phaseBits) * Channels;
            readPointer += std::min(advance, blockEnd - readPointer);
            phase &= phaseMask;
        }
        if (readPointer >= blockEnd)
        {
            const WavSampleBlock block = cursor->GetMoreSamples(gate[j] > 0.0f);
            if (block.count <= 0)
            {
                // End of the data: silent until the next rising edge.
                stopOutputs(sampleClock + j);
                static_output_count = std::max(static_output_count - (sampleFrames - j), -1);
                std::fill(left + j, left + sampleFrames, 0.0f);
                std::fill(right + j, right + sampleFrames, 0.0f);
                return;
            }
            readPointer = block.samples;
            blockEnd = block.samples + block.count;
        }

        const float* weights = interpolationTable + (phase >> fractionBits) * tableRowLength;
        const float* nextWeights = weights + tableRowLength;
        const float fraction = static_cast<float>(phase & fractionMask);
        for (int c = 0; c < Channels; ++c)
        {
            const float* x = readPointer + c - 3 * Channels;
            float sum = 0.0f;
            float nextSum = 0.0f;
            for (int t = 0; t < tableRowLength; ++t)
            {
                sum += weights[t] * x[t * Channels];
                nextSum += nextWeights[t] * x[t * Channels];
            }
            const float out = (sum * (fractionOne - fraction) + nextSum * fraction) * outputScale;
            if (c == 0)
                left[j] = out;
            if (c == Channels - 1)
                right[j] = out;
        }

        phase += static_cast<uint32_t>(step);
    }
}
