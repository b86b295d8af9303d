#pragma once

// The audio driver: the application keeps a list of them, asks each for its
// devices, and hands the one chosen for a run to the engine runtime, whose I/O
// manager prepares it, starts it and makes it call the engine block by block.
// Drivers: IO_None (no device), the JUCE driver and the PipeWire driver.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioDriverClient;
class IO_base;
class UIoManager;

/// The engine's channel buffers of one run, borrowed from the driver.
struct EngineChannels
{
    float* const* inputs = nullptr;
    size_t inputCount = 0;
    float* const* outputs = nullptr;
    size_t outputCount = 0;
};

/// One device of one driver.
class IO_output_info
{
public:
    /// A device shown as `description` and stored in the settings as `uniqueId`. // [GUI thread]
    IO_output_info(std::wstring description, std::wstring uniqueId, IO_base* driver);

    /// The text shown to the user. // [GUI thread]
    virtual std::wstring getDescription() const;
    /// The id stored in the settings to select the device. // [GUI thread]
    virtual std::wstring getUniqueID() const;
    /// [GUI thread]
    virtual ~IO_output_info() = default;

    /// The driver that offers the device (not owned). // [any thread]
    IO_base* driver() const { return driver_; }

private:
    std::wstring description_;
    std::wstring uniqueId_;
    IO_base* driver_;
};

class IO_base
{
public:
    /// No devices, no client, sample rate -1, real time. // [GUI thread]
    IO_base();
    /// Deletes the device descriptions. // [GUI thread]
    virtual ~IO_base();
    IO_base(const IO_base&) = delete;
    IO_base& operator=(const IO_base&) = delete;

    /// Opens the device for a run; the base clears the error flag and succeeds. On failure a driver
    /// stores an error text and returns false. // [GUI thread]
    virtual bool Prepare(const std::wstring& deviceId, bool wantInput, bool wantOutput);
    /// Adds one description per device, once. // [GUI thread]
    virtual void MakeDriverList() = 0;
    /// The run's sample rate. // [any thread]
    virtual int getSampleRate() = 0;
    /// Samples per block the driver renders. // [any thread]
    virtual int getBufferSize() = 0;
    /// The output latency in ms. // [any thread]
    virtual int getLatency_ms() = 0;
    /// The wanted output latency in ms; the base ignores it. // [GUI thread]
    virtual void setLatency_ms(int milliseconds);
    /// The callback the driver drives. // [GUI thread]
    virtual void SetClient(AudioDriverClient* client);
    /// Blocks until the client reports processing complete or the error flag is set. // [render-host thread]
    virtual void Render() = 0;
    /// The device's own settings window; the base has none. // [GUI thread]
    virtual void ShowControlPanel();
    /// Whether ShowControlPanel shows anything. // [GUI thread]
    virtual bool hasControlPanel();
    /// Output channels the driver can offer. // [any thread]
    virtual int MaxOutputChannels();
    /// Input channels the driver can offer. // [any thread]
    virtual int MaxInputChannels();
    /// Stops the device stream. // [render-host thread]
    virtual void Stop();
    /// Releases the device after a run. // [render-host thread]
    virtual void Cleanup();
    /// Starts the device stream; on failure stores an error text and returns false. // [render-host thread]
    virtual bool StartStream();
    /// The driver's current timing offset in ms, for MIDI time sync. // [audio thread]
    virtual int getOffsetMs();
    /// After every block, with the output pointers. // [audio thread]
    virtual void AudioOutput(int count, float** outputs);
    /// Before every block, to fill the input pointers. // [audio thread]
    virtual void AudioInput(int count, float** inputs);

    /// Appends a device description; the driver owns it from now on. // [GUI thread]
    void AddDriverDescription(IO_output_info* info);
    /// The devices this driver offers. // [GUI thread]
    const std::vector<std::unique_ptr<IO_output_info>>& descriptions() const { return descriptions_; }
    /// Makes the channel buffers of one block, all zeros, and points the pointer lists at them. // [render-host thread, before streaming]
    void AllocPluginBuffers(int blockSize, int inputCount, int outputCount);
    /// One block from the driver's own loop: inputs, the I/O manager's RenderBlock, outputs; nothing
    /// without an I/O manager. // [audio thread]
    void RenderBlock(int count) noexcept;

    /// The sample rate the application chose for the next run (-1 until set). // [GUI thread, between runs]
    void setSampleRate(int rate) { sampleRate_ = rate; }
    /// Whether the output must keep pace with real time (starts true). // [GUI thread, between runs]
    void setRealTime(bool realTime) { realTime_ = realTime; }
    /// [any thread]
    bool isRealTime() const { return realTime_.load(std::memory_order_acquire); }
    /// Sets the error flag, which ends the render loop. // [any thread]
    void on_error() noexcept
    {
        error_.store(true, std::memory_order_release);
        wakeRunEndWaiter();
    }
    /// [any thread]
    bool hasError() const noexcept { return error_.load(std::memory_order_acquire); }
    /// The last error text. // [thread that saw the failure]
    const std::wstring& errorText() const { return errorText_; }
    /// Stores an error text (the driver does so before setting the error flag). // [any thread, one at a time]
    void setErrorText(std::wstring text) { errorText_ = std::move(text); }
    /// The I/O manager of the run, or null. // [GUI thread, before the run; render-host thread after it]
    void setIoManager(UIoManager* manager) { ioManager_.store(manager, std::memory_order_release); }
    /// [any thread]
    UIoManager* ioManager() const { return ioManager_.load(std::memory_order_acquire); }
    /// [any thread]
    AudioDriverClient* client() const { return client_.load(std::memory_order_acquire); }

    // Sample formats for devices that take integer samples.

    /// x ≥ 1 gives 32767, x ≤ -1 counts as -1, else (int16)(x × 32767 + 0.5) truncated; NaN gives 0. // [any thread]
    static void float32toInt16(const float* in, void* out, int count) noexcept;
    /// Three bytes per sample, least significant first; x ≥ 1 gives 0x7FFF00, x ≤ -1 counts as -1, else
    /// (int)(x × 8388352 + 0.5) truncated; NaN gives 0. // [any thread]
    static void float32toInt24(const float* in, void* out, int count) noexcept;
    /// x < -1 counts as -1, x > 1 gives 0x7FFF0000, else roundf(x × 2147418112); NaN gives 0. // [any thread]
    static void float32toInt32(const float* in, void* out, int count) noexcept;
    /// y = x / 32767.5. // [any thread]
    static void int16toFloat32(const void* in, float* out, int count) noexcept;
    /// Three packed bytes per sample as float32toInt24 writes them; y = x / 8388607. // [any thread]
    static void int24toFloat32(const void* in, float* out, int count) noexcept;
    /// y = x × 2^-31. // [any thread]
    static void int32toFloat32(const void* in, float* out, int count) noexcept;

protected:
    /// The channel buffers AllocPluginBuffers made. // [audio thread, or before streaming]
    EngineChannels engineChannels() const noexcept
    {
        return {inputPointers_.data(), inputPointers_.size(), outputPointers_.data(), outputPointers_.size()};
    }
    /// A sound-card driver's Render: sleeps until the client reports processing complete or the error flag
    /// is set, checking both before every sleep. The driver's cycles wake it (afterDeviceCycle); without
    /// them it looks again every quarter second. // [render-host thread]
    void waitForRunEnd();
    /// Called at the end of each device cycle: wakes waitForRunEnd once the client reports processing
    /// complete (one system call per run, none before). // [audio thread]
    void afterDeviceCycle() noexcept;
    /// Wakes waitForRunEnd to look again. // [any thread]
    void wakeRunEndWaiter() noexcept;
    /// [any thread]
    void clearError() noexcept { error_.store(false, std::memory_order_release); }
    /// The sample-rate member. // [any thread]
    int sampleRateSetting() const { return sampleRate_; }

    std::vector<std::unique_ptr<IO_output_info>> descriptions_;
    bool listMade_ = false;

private:
    int sampleRate_ = -1;
    std::wstring errorText_;
    std::atomic<bool> error_{false};
    // Bumped to wake waitForRunEnd; a futex word, hence 32 bits.
    std::atomic<uint32_t> runEndSignal_{0};
    // Set by the cycle that woke the waiter for a completed run; cleared when the wait starts.
    std::atomic<bool> runEndWoken_{false};
    std::atomic<bool> realTime_{true};
    std::atomic<UIoManager*> ioManager_{nullptr};
    std::atomic<AudioDriverClient*> client_{nullptr};
    std::vector<std::vector<float>> inputBuffers_;
    std::vector<std::vector<float>> outputBuffers_;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
};
