#include "modules/ug_wave_recorder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <atomic>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/EngineMessages.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/MvAudioMaster.h"
#include "foundation/conversion.h"
#include "foundation/lock_free_fifo.h"
#include "modules/module_file_worker.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Wave Recorder", 523, 323, nullptr,
                                                    &ug_wave_recorder::CreateObject, 0x100);

constexpr int pinRight = 1;
constexpr int pinFileName = 2;

/// Clock values up to which a "File Name" value counts as sent at engine start.
constexpr int64_t startValueWindow = 5;

/// The system's text for an error number: empty for 0, "Unknown error" when it has none.
std::wstring errorText(int error)
{
    if (error == 0)
        return {};
    std::string text = std::error_code(error, std::generic_category()).message();
    if (text.empty())
        text = "Unknown error";
    return Utf8ToWstring(text);
}

/// " (error text)", or nothing when the error has no text.
std::wstring inParentheses(int error)
{
    const std::wstring text = errorText(error);
    return text.empty() ? std::wstring{} : L" (" + text + L")";
}

void putU16(uint8_t* out, uint32_t value) noexcept
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void putU32(uint8_t* out, uint32_t value) noexcept
{
    putU16(out, value & 0xFFFF);
    putU16(out + 2, value >> 16);
}

bool isRiffWave(const uint8_t* head) noexcept
{
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

/// Opens the path for writing without ever truncating a file that is not a WAVE file; 0 success.
int openWaveForWriting(const std::wstring& path, std::FILE*& file, int& error, bool& notWave) noexcept
{
    error = 0;
    notWave = false;
    std::string utf8;
    try
    {
        utf8 = WStringToUtf8(path);
    }
    catch (...)
    {
        error = ENOMEM;
        return 1;
    }

    // An existing file is replaced only when it is a WAVE file (or empty): anything
    // else under that name stays as it was.
    std::FILE* opened = std::fopen(utf8.c_str(), "r+b");
    if (opened)
    {
        // Unbuffered: each flush is one write of its bytes, and the stream never allocates.
        std::setvbuf(opened, nullptr, _IONBF, 0);
        struct stat status = {};
        const bool regular = ::fstat(::fileno(opened), &status) == 0 && S_ISREG(status.st_mode);
        // Devices and pipes are written as they are (reading a pipe could wait for ever).
        if (regular)
        {
            uint8_t head[12];
            const size_t got = std::fread(head, 1, sizeof head, opened);
            if (got != 0 && (got < sizeof head || !isRiffWave(head)))
            {
                std::fclose(opened);
                notWave = true;
                return 1;
            }
            if (::ftruncate(::fileno(opened), 0) != 0 || std::fseek(opened, 0, SEEK_SET) != 0)
            {
                error = errno;
                std::fclose(opened);
                return 1;
            }
        }
    }
    else
    {
        error = errno;
        if (error != ENOENT)
            return 1;
        // Exclusive: a file that appeared since the check is not truncated unseen.
        opened = std::fopen(utf8.c_str(), "wbx");
        if (!opened)
        {
            error = errno;
            return 1;
        }
        std::setvbuf(opened, nullptr, _IONBF, 0);
        error = 0;
    }
    file = opened;
    return 0;
}

/// Writes the 44-byte header of `frames` frames at the file's start and closes it; false (with `error`) when
/// either failed.
bool completeWave(std::FILE* file, int16_t format, int32_t channels, int32_t bits, uint32_t rate, int64_t frames,
                  int& error) noexcept
{
    const uint32_t blockAlign = static_cast<uint32_t>(bits / 8 * channels);
    const auto dataBytes = static_cast<uint32_t>(channels * (bits * frames / 8));
    uint8_t header[ug_wave_recorder::headerBytes];
    std::memcpy(header, "RIFF", 4);
    putU32(header + 4, dataBytes + 36);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    putU32(header + 16, 16);
    putU16(header + 20, format == ug_wave_recorder::FormatFloat ? 3 : 1);
    putU16(header + 22, static_cast<uint32_t>(channels));
    putU32(header + 24, rate);
    putU32(header + 28, static_cast<uint32_t>(static_cast<uint64_t>(rate) * blockAlign));
    putU16(header + 32, blockAlign);
    putU16(header + 34, static_cast<uint32_t>(bits));
    std::memcpy(header + 36, "data", 4);
    putU32(header + 40, dataBytes);

    error = 0;
    bool failed = std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file) != sizeof header;
    if (failed)
        error = errno;
    if (std::fclose(file) != 0 && !failed)
    {
        failed = true;
        error = errno;
    }
    return !failed;
}
} // namespace

/// The recorder's file in a real-time run: the request to open it, the ring the audio thread fills, and
/// the news the file worker sends back. Each side touches the shared fields only in the states that make
/// them its own.
class WaveRecorderWriter final : public module_file_worker::Job
{
public:
    enum : int
    {
        idle,      ///< nothing asked
        openAsked, ///< the request is written: the worker opens the file
        writing,   ///< the worker writes what the ring holds
        finished,  ///< the file is complete (or never opened)
    };
    /// What the news asks of the recorder.
    enum Outcome : int
    {
        goOn,
        stopQuietly,   ///< nothing is recorded (no name)
        stopAndEndRun, ///< a failure: recording stops and the run ends
    };
    /// Longest name handed over whole; no path longer than this opens anyway.
    static constexpr size_t longestName = 4096;

    explicit WaveRecorderWriter(int32_t ringBytes) : ring(ringBytes) { name.reserve(longestName); }
    /// Completes a file still open, without news. // [whichever thread drops the last owner]
    ~WaveRecorderWriter() override { complete(nullptr); }

    void serve() noexcept override
    {
        if (news.load(std::memory_order_acquire))
            return; // the recorder has not taken the last news yet
        const int now = state.load(std::memory_order_acquire);
        if (now == openAsked)
        {
            openFile();
            return;
        }
        if (now != writing)
            return;
        const bool finishing = finishAsked.load(std::memory_order_acquire);
        if (!drain())
            return;
        if (finishing && ring.readyBytes() == 0)
        {
            int error = 0;
            if (!complete(&error))
                tell({}, L"Error writing file header" + inParentheses(error), stopAndEndRun);
            state.store(finished, std::memory_order_release);
        }
    }

    std::atomic<int> state{idle};
    std::atomic<bool> finishAsked{false};
    // The request, written before openAsked.
    std::wstring name;
    bool nameCut = false;
    IMvShellDsp* shell = nullptr;
    int16_t fileFormat = ug_wave_recorder::Format16Bit;
    int32_t bitsPerSample = 16;
    int32_t channelCount = 1;
    uint32_t fileSampleRate = 0;
    /// The audio thread's gathered bytes on their way to the file.
    vorn::hosting::lock_free_fifo ring;
    // The news, written by the worker while `news` is false and read by the recorder once it is true.
    std::atomic<bool> news{false};
    std::wstring consoleText; ///< lines for standard error; empty: none
    std::wstring reportText;  ///< a message box's text; empty: none
    Outcome outcome = goOn;

private:
    void tell(std::wstring lines, std::wstring report, Outcome what) noexcept
    {
        consoleText = std::move(lines);
        reportText = std::move(report);
        outcome = what;
        news.store(true, std::memory_order_release);
    }

    void openFile() noexcept
    {
        try
        {
            const std::wstring path = shell ? shell->ResolveFilename(name, L"wav") : name;
            if (name.empty() || nameCut)
            {
                state.store(finished, std::memory_order_release);
                tell(L"Wave Recorder: failed to open: " + path, {}, name.empty() ? stopQuietly : stopAndEndRun);
                return;
            }
            int error = 0;
            bool notWave = false;
            if (openWaveForWriting(path, file, error, notWave) != 0)
            {
                const std::wstring text =
                    notWave ? L"File open error: '" + path +
                                  L"' is not a WAVE file; it was left unchanged and nothing is recorded"
                            : L"File open error: '" + path + L"'" + inParentheses(error);
                state.store(finished, std::memory_order_release);
                tell(L"Wave Recorder: " + text + L"\nWave Recorder: failed to open: " + path, text, stopAndEndRun);
                return;
            }
            const uint8_t zeros[ug_wave_recorder::headerBytes] = {};
            if (std::fwrite(zeros, 1, sizeof zeros, file) != sizeof zeros)
            {
                const int writeError = errno;
                std::fclose(file);
                file = nullptr;
                state.store(finished, std::memory_order_release);
                tell(L"Wave Recorder: failed to open: " + path,
                     L"Error writing file header to '" + path + L"'" + inParentheses(writeError), stopAndEndRun);
                return;
            }
            state.store(writing, std::memory_order_release);
            tell(L"Wave Recorder: Writing to file: " + path, {}, goOn);
        }
        catch (...)
        {
            // Out of memory: nothing is recorded.
            if (file)
                std::fclose(file);
            file = nullptr;
            state.store(finished, std::memory_order_release);
            tell({}, {}, stopQuietly);
        }
    }

    /// Writes what the ring holds; false (with news) when the file took less than all of it.
    bool drain() noexcept
    {
        while (const int32_t ready = ring.readyBytes())
        {
            const int32_t n = std::min<int32_t>(ready, static_cast<int32_t>(chunk_.size()));
            ring.popString(n, chunk_.data());
            if (!file)
                continue;
            const size_t written = std::fwrite(chunk_.data(), 1, static_cast<size_t>(n), file);
            bytesWritten += static_cast<int64_t>(written);
            if (written < static_cast<size_t>(n))
            {
                const int error = errno;
                complete(nullptr);
                state.store(finished, std::memory_order_release);
                try
                {
                    tell({}, L"Error writing audio data" + inParentheses(error), stopAndEndRun);
                }
                catch (...)
                {
                    tell({}, {}, stopAndEndRun);
                }
                return false;
            }
        }
        return true;
    }

    /// Writes the rest of the ring and the header, and closes the file; false (with `error`, when given)
    /// when that failed.
    bool complete(int* error) noexcept
    {
        if (!file)
            return true;
        while (const int32_t ready = ring.readyBytes())
        {
            const int32_t n = std::min<int32_t>(ready, static_cast<int32_t>(chunk_.size()));
            ring.popString(n, chunk_.data());
            bytesWritten += static_cast<int64_t>(std::fwrite(chunk_.data(), 1, static_cast<size_t>(n), file));
        }
        const int64_t frameBytes = static_cast<int64_t>(bitsPerSample / 8) * channelCount;
        int failure = 0;
        const bool done = completeWave(file, fileFormat, channelCount, bitsPerSample, fileSampleRate,
                                       frameBytes > 0 ? bytesWritten / frameBytes : 0, failure);
        file = nullptr;
        if (error)
            *error = failure;
        return done;
    }

    std::FILE* file = nullptr;
    int64_t bytesWritten = 0;
    std::array<uint8_t, 16384> chunk_{};
};

void mv_static_library_init_ug_wave_recorder()
{
    (void)registered;
}

ug_wave_recorder::ug_wave_recorder()
{
    flags |= UgFlags::POLYPHONIC_AGGREGATOR;
}

ug_wave_recorder::~ug_wave_recorder()
{
    // The master may already be half torn down: complete the file without reporting.
    finishFile(false);
    if (writer)
    {
        module_file_worker::detach(writer.get());
        writer.reset(); // its last owner completes a file the worker had not finished
    }
}

ug_base* ug_wave_recorder::CreateObject()
{
    return new ug_wave_recorder;
}

ug_base* ug_wave_recorder::Create()
{
    return new ug_wave_recorder;
}

void ug_wave_recorder::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Left (Mono)", DR_IN, DT_AUDIO, L"", L"", 0x200, L"", &leftBuffer);
    ListPin(pins, nullptr, L"Right", DR_IN, DT_AUDIO, L"", L"", 0x200, L"", &rightBuffer);
    ListPin(pins, &fileNameValue, L"File Name", DR_IN, DT_TEXT, L"Wavefile", L"wav", 0x10,
            L"Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.");
    ListPin(pins, &formatValue, L"Format", DR_IN, DT_ENUM, L"0", L"16 bit, 32 bit float", 0x40000,
            L"Sets the file format");
    ListPin(pins, &timeLimitValue, L"Time Limit", DR_IN, DT_DOUBLE, L"4", L"", 0x40000,
            L"Sets length of WAV file, in seconds");
    ListPin(pins, &playWavefileValue, L"Play Wavefile", DR_IN, DT_BOOL, L"0", L"", 0x40100,
            L"Plays sound once it is written to file");
    ListPin(pins, &reportStatsValue, L"Report Stats", DR_IN, DT_BOOL, L"0", L"", 0x40000,
            L"After writing to File, shows efficiency statistics");
}

void ug_wave_recorder::Open()
{
    ug_base::Open();
    UPlug* right = GetPlug(pinRight);
    channelCount = right && right->HasNonDefaultConnection() ? 2 : 1;
    moduleName = DebugModuleName(false);
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    realTime = shell && shell->isRealTime();
    if (realTime && !writer)
    {
        const double rate = std::clamp(static_cast<double>(getSampleRate()), 1.0, 1.0e6);
        const double wanted = ringSeconds * rate * 4.0 * channelCount;
        writer = std::make_shared<WaveRecorderWriter>(std::max(minimumRingBytes, static_cast<int32_t>(wanted)));
        writer->shell = shell;
        // Set-pin values reach the pin's text in place: room for any name a path can hold.
        fileNameValue.reserve(WaveRecorderWriter::longestName);
        module_file_worker::attach(writer);
    }
}

void ug_wave_recorder::Close()
{
    CloseFile();
    ug_base::Close();
}

void ug_wave_recorder::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    if (!pin || pin->getPlugIndex() != pinFileName)
        return;

    try
    {
        if (sampleClock > startValueWindow || file || recording)
        {
            say(L"For change to take effect, Restart sound");
            return;
        }

        writePosition = 0;
        if (realTime)
        {
            // The writer resolves, creates and opens the file; samples wait in the ring meanwhile.
            if (writer->state.load(std::memory_order_acquire) != WaveRecorderWriter::idle)
                return;
            const size_t length = std::min(fileNameValue.size(), WaveRecorderWriter::longestName);
            writer->name.assign(fileNameValue.data(), length);
            writer->nameCut = fileNameValue.size() > length;
            startRecording();
            writer->fileFormat = fileFormat;
            writer->bitsPerSample = bitsPerSample;
            writer->channelCount = channelCount;
            writer->fileSampleRate = fileSampleRate;
            writer->state.store(WaveRecorderWriter::openAsked, std::memory_order_release);
            RunDelayed<&ug_wave_recorder::flush_buffer>(sampleClock + flushInterval());
            return;
        }

        IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
        const std::wstring path = shell ? shell->ResolveFilename(fileNameValue, L"wav") : fileNameValue;
        if (fileNameValue.empty() || open_file(path) != 0)
        {
            console(L"Wave Recorder: failed to open: " + path);
            return;
        }
        console(L"Wave Recorder: Writing to file: " + path);
        RunDelayed<&ug_wave_recorder::flush_buffer>(sampleClock + flushInterval());
    }
    catch (...)
    {
        // Out of memory at engine start: nothing is recorded.
    }
}

int ug_wave_recorder::openForWriting(const std::wstring& path, int& error, bool& notWave) noexcept
{
    return openWaveForWriting(path, file, error, notWave);
}

int ug_wave_recorder::open_file(const std::wstring& path) noexcept
{
    try
    {
        int error = 0;
        bool notWave = false;
        if (openForWriting(path, error, notWave) != 0)
        {
            const std::wstring text =
                notWave ? L"File open error: '" + path + L"' is not a WAVE file; it was left unchanged and nothing is recorded"
                        : L"File open error: '" + path + L"'" + inParentheses(error);
            console(L"Wave Recorder: " + text);
            message(text);
            endRun();
            return 1;
        }

        const uint8_t zeros[headerBytes] = {};
        if (std::fwrite(zeros, 1, sizeof zeros, file) != sizeof zeros)
        {
            const int writeError = errno;
            std::fclose(file);
            file = nullptr;
            message(L"Error writing file header to '" + path + L"'" + inParentheses(writeError));
            endRun();
            return 1;
        }
    }
    catch (...)
    {
        if (file)
            std::fclose(file);
        file = nullptr;
        return 1;
    }

    startRecording();
    return 0;
}

void ug_wave_recorder::startRecording() noexcept
{
    fileFormat = formatValue;
    bitsPerSample = fileFormat == FormatFloat ? 32 : 16;
    const float rate = getSampleRate();
    fileSampleRate = rate >= 1.0f ? static_cast<uint32_t>(std::min(rate, 4294967040.0f)) : 0;
    if (fileFormat == FormatFloat)
    {
        if (channelCount == 2)
            SetProcessFunction(&ug_wave_recorder::sub_process_to_file_float_stereo);
        else
            SetProcessFunction(&ug_wave_recorder::sub_process_to_file_float_mono);
    }
    else
    {
        if (channelCount == 2)
            SetProcessFunction(&ug_wave_recorder::sub_process_to_file_stereo);
        else
            SetProcessFunction(&ug_wave_recorder::sub_process_to_file_mono);
    }

    // The recording ends one sample before the limit's sample count. A limit that is
    // not a number, or not above one sample, means no limit.
    const double limit = static_cast<double>(getSampleRate()) * timeLimitValue;
    if (limit >= 1.0)
    {
        const int64_t samples = limit < 4.0e18 ? static_cast<int64_t>(limit) : int64_t{4000000000000000000};
        RunDelayed<&ug_wave_recorder::TimeUp>(sampleClock + samples - 1);
    }

    framesWritten = 0;
    recording = true;
}

int16_t ug_wave_recorder::toPcm16(float sample) noexcept
{
    if (sample > -1.0f && sample < 1.0f)
        return static_cast<int16_t>(sample * 32767.0f);
    return sample >= 1.0f ? int16_t{32767} : int16_t{-32767};
}

template <bool Float, int Channels>
void ug_wave_recorder::processToFile(int bufferOffset, int sampleFrames) noexcept
{
    constexpr int frameBytes = (Float ? 4 : 2) * Channels;
    const float* inputs[2] = {leftBuffer ? leftBuffer + bufferOffset : nullptr,
                              rightBuffer ? rightBuffer + bufferOffset : nullptr};

    int done = 0;
    while (done < sampleFrames)
    {
        int room = (writeBufferBytes - writePosition) / frameBytes;
        if (room == 0)
        {
            // Flushes fall on exact sample times, so the buffer never fills before one;
            // should it, it is written at once rather than overrun.
            if (!writeOut(true))
            {
                stopRecording();
                return;
            }
            room = writeBufferBytes / frameBytes;
        }
        const int n = std::min(room, sampleFrames - done);
        uint8_t* out = writeBuffer.data() + writePosition;
        for (int i = done; i < done + n; ++i)
        {
            for (int c = 0; c < Channels; ++c)
            {
                const float sample = inputs[c] ? inputs[c][i] : 0.0f;
                if constexpr (Float)
                {
                    putU32(out, std::bit_cast<uint32_t>(sample));
                    out += 4;
                }
                else
                {
                    putU16(out, static_cast<uint16_t>(toPcm16(sample)));
                    out += 2;
                }
            }
        }
        writePosition += n * frameBytes;
        done += n;
    }
}

void ug_wave_recorder::sub_process_to_file_mono(int bufferOffset, int sampleFrames) noexcept
{
    processToFile<false, 1>(bufferOffset, sampleFrames);
}

void ug_wave_recorder::sub_process_to_file_stereo(int bufferOffset, int sampleFrames) noexcept
{
    processToFile<false, 2>(bufferOffset, sampleFrames);
}

void ug_wave_recorder::sub_process_to_file_float_mono(int bufferOffset, int sampleFrames) noexcept
{
    processToFile<true, 1>(bufferOffset, sampleFrames);
}

void ug_wave_recorder::sub_process_to_file_float_stereo(int bufferOffset, int sampleFrames) noexcept
{
    processToFile<true, 2>(bufferOffset, sampleFrames);
}

bool ug_wave_recorder::writeOut(bool report) noexcept
{
    if (!recording || writePosition <= 0)
    {
        writePosition = 0;
        return true;
    }
    const int64_t frameBytes = static_cast<int64_t>(bitsPerSample / 8) * channelCount;
    const size_t bytes = static_cast<size_t>(writePosition);
    writePosition = 0;

    if (framesWritten * frameBytes + static_cast<int64_t>(bytes) > maxDataBytes)
    {
        if (report)
        {
            try
            {
                say(L"Recording stopped: the WAVE file has reached the 4 GiB size limit of its header");
            }
            catch (...)
            {
            }
            endRun();
        }
        return false;
    }

    if (realTime)
    {
        auto& ring = writer->ring;
        if (ring.freeSpace() < static_cast<int32_t>(bytes))
        {
            if (report)
            {
                say(L"Recording stopped: the disk fell more than two seconds behind and the recording buffer "
                    L"overflowed; the file holds what came before");
                endRun();
            }
            return false;
        }
        ring.pushString(static_cast<int32_t>(bytes), writeBuffer.data());
        ring.Send();
        framesWritten += static_cast<int64_t>(bytes) / frameBytes;
        return true;
    }

    const size_t written = std::fwrite(writeBuffer.data(), 1, bytes, file);
    const int error = written < bytes ? errno : 0;
    framesWritten += static_cast<int64_t>(written) / frameBytes;
    if (written == bytes)
        return true;
    if (report)
    {
        try
        {
            message(L"Error writing audio data" + inParentheses(error));
        }
        catch (...)
        {
        }
        endRun();
    }
    return false;
}

void ug_wave_recorder::flush_buffer() noexcept
{
    if (realTime)
        takeWriterNews();
    if (!recording)
        return; // the file was completed; the chain of flushes ends here
    if (!writeOut(true))
    {
        stopRecording();
        return;
    }
    RunDelayed<&ug_wave_recorder::flush_buffer>(sampleClock + flushInterval());
}

void ug_wave_recorder::TimeUp() noexcept
{
    endRun();
    CloseFile();
    SetProcessFunction(&ug_base::process_nothing);
}

void ug_wave_recorder::CloseFile() noexcept
{
    finishFile(true);
}

void ug_wave_recorder::stopRecording() noexcept
{
    SetProcessFunction(&ug_base::process_nothing);
    finishFile(true);
}

void ug_wave_recorder::finishFile(bool report) noexcept
{
    if (realTime)
    {
        if (!recording)
            return;
        writeOut(report);
        recording = false;
        // The writer completes the file once it has written everything before this.
        writer->finishAsked.store(true, std::memory_order_release);
        if (report)
            RunDelayed<&ug_wave_recorder::pollWriter>(sampleClock + flushInterval());
        return;
    }
    if (!file)
        return;
    writeOut(report);

    int error = 0;
    const bool failed =
        !completeWave(file, fileFormat, channelCount, bitsPerSample, fileSampleRate, framesWritten, error);
    file = nullptr;
    recording = false;

    if (failed && report)
    {
        try
        {
            message(L"Error writing file header" + inParentheses(error));
        }
        catch (...)
        {
        }
        endRun();
    }
}

void ug_wave_recorder::say(std::wstring_view text) noexcept
{
    if (!realTime)
    {
        try
        {
            message(std::wstring(text));
        }
        catch (...)
        {
        }
        return;
    }
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    if (shell)
        PostMessageBox(shell->MessageQueToGui(), {moduleName, L" : ", text}, 0);
}

void ug_wave_recorder::console(std::wstring_view text) noexcept
{
    IMvShellDsp* shell = audioMaster ? audioMaster->getShell() : nullptr;
    if (shell)
        PostConsoleLine(shell->MessageQueToGui(), 2, {text});
}

void ug_wave_recorder::takeWriterNews() noexcept
{
    if (!writer || !writer->news.load(std::memory_order_acquire))
        return;
    if (!writer->consoleText.empty())
        console(writer->consoleText);
    if (!writer->reportText.empty())
        say(writer->reportText);
    const auto outcome = writer->outcome;
    writer->news.store(false, std::memory_order_release);
    if (outcome == WaveRecorderWriter::goOn)
        return;
    if (recording)
    {
        recording = false;
        writePosition = 0;
        SetProcessFunction(&ug_base::process_nothing);
    }
    if (outcome == WaveRecorderWriter::stopAndEndRun)
        endRun();
}

void ug_wave_recorder::pollWriter() noexcept
{
    takeWriterNews();
    if (writer->state.load(std::memory_order_acquire) != WaveRecorderWriter::finished ||
        writer->news.load(std::memory_order_acquire))
        RunDelayed<&ug_wave_recorder::pollWriter>(sampleClock + flushInterval());
}

void ug_wave_recorder::endRun() noexcept
{
    if (MvAudioMaster* master = AudioMaster2())
        master->end_run();
}
