#include "modules/ug_wave_player.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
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

void ug_wave_player::Open()
{
    interpolationTable = GetInterpolationtable();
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
    {
        if (fileNameValue == openedFileName)
            return;
        errorReported = false;
        ResetStaticOutput();
        int result = 1;
        try
        {
            result = open_file();
        }
        catch (...)
        {
            cursor.reset(); // out of memory: as a file that cannot be opened
        }
        if (result == 0)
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
        break;
    }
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

int ug_wave_player::open_file()
{
    if (fileNameValue == openedFileName)
        return 0;
    openedFileName.clear();
    cursor.reset();
    if (fileNameValue.empty())
        return 0;

    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    const std::wstring path = shell ? shell->ResolveFilename(fileNameValue, L"wav") : fileNameValue;
    const std::string utf8Path = WStringToUtf8(path);
    std::cout << "ug_wave_player FileName:" << WStringToUtf8(fileNameValue) << "\n  resolved: " << utf8Path
              << std::endl;

    std::wstring failure = L"Can't open: " + path + L". Check: filename is correct, check it's a WAVE file";
    if (BundleInfo::instance().isEditor)
        failure += L", check your directory settings (Audio/Preferences).";

    try
    {
        cursor = streaming.open(utf8Path);
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        failure += L": " + Utf8ToWstring(error.what());
        cursor.reset();
    }

    if (!cursor)
    {
        // Every voice of a polyphonic container opens the file; one report is enough.
        if (pp_voice_num <= 1 && !errorReported)
        {
            errorReported = true;
            message(failure);
        }
        return 1;
    }
    if (streaming.waveFormat.nChannels > 2)
    {
        message(L"Multichannel WAVE file format is not supported");
        cursor.reset();
        return 1;
    }
    openedFileName = fileNameValue;
    return 0;
}

int32_t ug_wave_player::calc_increment(float v) const noexcept
{
    if (std::isnan(v))
        return 0;
    const float fileRate = static_cast<float>(streaming.waveFormat.nSamplesPerSec);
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
            retrigger_sample(startClock + i);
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
