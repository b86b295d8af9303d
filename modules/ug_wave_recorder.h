#pragma once

// "Wave Recorder": writes its one or two audio inputs to a WAVE file (16-bit
// integer or 32-bit float, 44-byte header) for a set number of seconds, then
// ends the engine run. It is the render-to-disk tool: a design that holds one
// may render faster than real time.
//
// Samples are gathered in a fixed 2,048-byte buffer that is handed on at fixed
// sample times; the per-sample path only converts and appends. Offline runs
// write it to the file in line. In a real-time run the file worker creates,
// writes and completes the file: the audio thread only pushes the buffer into a
// ring made in Open that holds two seconds of the widest format at the engine's
// rate. Should the disk fall that far behind, the recording stops with a
// message (and the run ends, as on a write error): nothing is lost unseen.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "engine/ug_base.h"

class WaveRecorderWriter;

/// Link anchor of this file's module entry.
void mv_static_library_init_ug_wave_recorder();

class ug_wave_recorder : public ug_base
{
public:
    /// Bytes of samples written to the file at each flush.
    static constexpr int writeBufferBytes = 2048;
    /// Bytes of the WAVE header in front of the samples.
    static constexpr int headerBytes = 44;
    /// Largest data chunk whose header fields (data size, data size + 36) still fit 32 bits.
    static constexpr int64_t maxDataBytes = 0xFFFFFFFFll - 36;
    /// Seconds of the widest format (32-bit float) the real-time ring holds.
    static constexpr int ringSeconds = 2;
    /// The ring's size in bytes at least.
    static constexpr int minimumRingBytes = 64 * 1024;

    /// "Format" values.
    enum Format : int16_t
    {
        Format16Bit = 0,
        FormatFloat = 1,
    };

    /// Marked polyphonic aggregator, so that voices reach it mixed. // [thread that builds the graph]
    ug_wave_recorder();
    /// A file still open gets its header and is closed. // [thread that ends the run]
    ~ug_wave_recorder() override;

    /// A new recorder. // [thread that builds the graph]
    static ug_base* CreateObject();
    /// A new recorder. // [thread that builds the graph]
    ug_base* Create() override;
    /// Pins: "Left (Mono)", "Right", "File Name", "Format", "Time Limit", "Play Wavefile", "Report Stats". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Stereo when "Right" has a real connection; records nothing until a file is open. A real-time run
    /// makes the ring and attaches the writer to the file worker. // [render-host thread]
    void Open() override;
    /// Completes the file (header) and closes it. // [audio thread]
    void Close() override;
    /// "File Name" at engine start opens the file; later changes wait for a restart. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// Process routines: 16-bit or float, mono or stereo. // [audio thread]
    void sub_process_to_file_mono(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_to_file_stereo(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_to_file_float_mono(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_to_file_float_stereo(int bufferOffset, int sampleFrames) noexcept;

    /// Writes the gathered bytes and schedules the next flush. // [audio thread]
    void flush_buffer() noexcept;
    /// The time limit: ends the run and completes the file. // [audio thread]
    void TimeUp() noexcept;
    /// Writes what is gathered, then the header, and closes the file. // [audio thread]
    void CloseFile() noexcept;

    /// A 16-bit sample: held inside ±32,767; values that are not a number give -32,767. // [any thread]
    static int16_t toPcm16(float sample) noexcept;
    /// Samples between two flushes: 16,384 / (bits × channels). // [any thread]
    int flushInterval() const noexcept { return 16384 / (bitsPerSample * channelCount); }

    float* leftBuffer = nullptr;
    float* rightBuffer = nullptr;
    std::wstring fileNameValue;
    int16_t formatValue = Format16Bit;
    double timeLimitValue = 4.0;
    bool playWavefileValue = false; ///< nothing reads it
    bool reportStatsValue = false;  ///< nothing reads it

    int32_t bitsPerSample = 16;    ///< fixed when the file opens
    int16_t fileFormat = Format16Bit;
    int32_t channelCount = 1;      ///< fixed at Open
    std::FILE* file = nullptr;     ///< offline runs: the file written in line
    bool realTime = false;         ///< the file is the writer's, on the file worker
    bool recording = false;        ///< samples are gathered and handed on
    std::array<uint8_t, writeBufferBytes> writeBuffer{};
    int32_t writePosition = 0;
    int64_t framesWritten = 0;     ///< frames already in the file
    uint32_t fileSampleRate = 0;   ///< the engine's rate when the file opened, for the header

private:
    /// Opens the resolved path, reserves the header; 0 success, 1 failure (reported, run ended).
    int open_file(const std::wstring& path) noexcept;
    /// Opens the path for writing without ever truncating a file that is not a WAVE file.
    int openForWriting(const std::wstring& path, int& error, bool& notWave) noexcept;
    /// Writes the gathered bytes; false (reported, run ended) when they could not all be written
    /// or the file would outgrow its header.
    bool writeOut(bool report) noexcept;
    /// Completes and closes the file; `report` posts failures and ends the run on them.
    void finishFile(bool report) noexcept;
    /// Stops recording after a failure: nothing more is gathered, the file is completed.
    void stopRecording() noexcept;
    /// Asks the outermost audio master to end the run.
    void endRun() noexcept;
    /// Sets the format, the process routine and the time limit of a recording that starts now.
    void startRecording() noexcept;
    /// A message box "<module> : <text>": posted without allocating in a real-time run. // [audio thread]
    void say(std::wstring_view text) noexcept;
    /// A line for standard error, printed on the GUI side. // [audio thread]
    void console(std::wstring_view text) noexcept;
    /// Posts what the writer reports, and stops the recording when it says so; otherwise looks again
    /// later while the writer has the file. // [audio thread]
    void takeWriterNews() noexcept;
    /// takeWriterNews as a delayed call, while the writer completes the file. // [audio thread]
    void pollWriter() noexcept;

    std::shared_ptr<WaveRecorderWriter> writer;
    std::wstring moduleName; ///< for messages, made in Open

    template <bool Float, int Channels>
    void processToFile(int bufferOffset, int sampleFrames) noexcept;
};
