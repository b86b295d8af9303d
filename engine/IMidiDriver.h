#pragma once

// The MIDI driver that the I/O manager drives for one run: it opens the chosen
// input and output devices, time-stamps incoming messages in milliseconds on
// its own thread, holds outgoing messages until the next buffer switch, and
// keeps its timing in step with the audio driver. The front ends implement it.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class IO_base;

/// One MIDI device of GetDriverList.
struct driverInfo
{
    int index = 0;        ///< position among the driver's inputs, or among its outputs
    std::string id;       ///< UTF-8 id as stored in the settings
    std::string name;     ///< UTF-8 display name
    bool isOutput = false;
};

/// Called with (time in ms since StartStreams, byte count, bytes) for every incoming message.
using MidiInputCallback = std::function<void(long, int, unsigned char*)>;

class IMidiDriver
{
public:
    virtual ~IMidiDriver() = default;

    /// The devices, inputs first. // [GUI thread]
    virtual std::vector<driverInfo> GetDriverList() = 0;
    /// Opens the named devices; an empty callback means no input is wanted; 0 on success. // [render-host thread]
    virtual int Setup(const std::string& inputIds, const std::string& outputId, IO_base* audioDriver,
                      MidiInputCallback onInput) = 0;
    /// Closes the devices; no input callback runs after it returns. // [render-host thread]
    virtual int Stop() = 0;
    /// Takes one outgoing message, held until PlayBuffer. // [audio thread]
    virtual void Output(int timeMs, int size, const unsigned char* bytes) = 0;
    /// Starts the inputs; writes the milliseconds elapsed since the audio stream started. // [render-host thread]
    virtual void StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs) = 0;
    /// Sends the held output messages. // [audio thread]
    virtual void PlayBuffer(unsigned int nowMs) = 0;
    /// Updates the offsets the driver is responsible for. // [audio thread]
    virtual void TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& timeCorrectionMs,
                          int& inputOffsetMs, int& startOffsetMs) = 0;
    /// [any thread]
    virtual bool IsMidiOutInUse() const = 0;
    /// True when at least one input device is open. // [render-host thread]
    virtual bool IsMidiInOpen() const = 0;
    /// Samples between two PlayBuffer calls. // [any thread]
    virtual int GetBufferSwitchPeriod() const = 0;
    /// The output time correction in ms. // [any thread]
    virtual int GetMidiTimeCorrection() const = 0;
    /// Where the driver reports its errors. // [render-host thread]
    virtual void SetErrorCallback(std::function<void(const wchar_t*)> onError) = 0;
};
