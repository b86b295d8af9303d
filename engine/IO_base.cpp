/*
 * Supplies the driver behaviour that does not depend on a device: harmless defaults for the
 * optional hooks, the rendering of one block, the wait for the end of a run and the sample format
 * conversions. AllocPluginBuffers must run before RenderBlock, which passes those buffers through
 * the input hook, the I/O manager and the output hook. One thread sleeps in waitForRunEnd while
 * device cycles call afterDeviceCycle; they share an atomic counter as futex word and a flag that
 * limits the wakes. The conversions keep no state.
 */
#include "engine/IO_base.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/AudioDriverClient.h"
#include "engine/UIoManager.h"

IO_output_info::IO_output_info(std::wstring description, std::wstring uniqueId, IO_base* driver)
    : description_(std::move(description)), uniqueId_(std::move(uniqueId)), driver_(driver)
{
}

std::wstring IO_output_info::getDescription() const
{
    return description_;
}

std::wstring IO_output_info::getUniqueID() const
{
    return uniqueId_;
}

// ---------------------------------------------------------------------------

IO_base::IO_base() = default;
IO_base::~IO_base() = default;

bool IO_base::Prepare(const std::wstring& /*deviceId*/, bool /*wantInput*/, bool /*wantOutput*/)
{
    // A flag left set by an earlier run would make waitForRunEnd return at once.
    clearError();
    return true;
}

void IO_base::setLatency_ms(int /*milliseconds*/) {}

void IO_base::SetClient(AudioDriverClient* client)
{
    client_.store(client, std::memory_order_release);
}

void IO_base::ShowControlPanel() {}

bool IO_base::hasControlPanel()
{
    return false;
}

int IO_base::MaxOutputChannels()
{
    return 2;
}

int IO_base::MaxInputChannels()
{
    return 0;
}

void IO_base::Stop() {}

void IO_base::Cleanup() {}

bool IO_base::StartStream()
{
    return true;
}

int IO_base::getOffsetMs()
{
    return 0;
}

void IO_base::AudioOutput(int /*count*/, float** /*outputs*/) {}

void IO_base::AudioInput(int /*count*/, float** /*inputs*/) {}

void IO_base::AddDriverDescription(IO_output_info* info)
{
    if (info)
        descriptions_.emplace_back(info);
}

void IO_base::AllocPluginBuffers(int blockSize, int inputCount, int outputCount)
{
    // Zero or negative sizes count as 0, so the cast to size_t cannot turn them into huge
    // allocations.
    const size_t frames = blockSize > 0 ? static_cast<size_t>(blockSize) : 0;
    auto make = [frames](int count, std::vector<std::vector<float>>& buffers, std::vector<float*>& pointers) {
        const size_t channels = count > 0 ? static_cast<size_t>(count) : 0;
        buffers.assign(channels, std::vector<float>(frames, 0.0f));
        // The old pointers refer to buffers that assign may have freed, so the list is rebuilt
        // after it. Streaming must not run meanwhile.
        pointers.clear();
        for (auto& buffer : buffers)
            pointers.push_back(buffer.data());
    };
    make(inputCount, inputBuffers_, inputPointers_);
    make(outputCount, outputBuffers_, outputPointers_);
}

void IO_base::RenderBlock(int count) noexcept
{
    UIoManager* manager = ioManager();
    if (!manager)
        return;
    // The order matters: the hook fills the inputs before the manager reads them, and the outputs
    // are handed on once rendered. `count` must not exceed the block size given to
    // AllocPluginBuffers, as nothing here limits it.
    AudioInput(count, inputPointers_.data());
    manager->RenderBlock(count, const_cast<const float**>(inputPointers_.data()), outputPointers_.data(),
                         inputPointers_.size(), outputPointers_.size());
    AudioOutput(count, outputPointers_.data());
}

namespace
{
// The futex calls behind the run-end wait: no lock on the waking side, and a wait with a limit.
void futexWait(std::atomic<uint32_t>& word, uint32_t expected, int milliseconds) noexcept
{
    // Splits the limit into whole seconds and nanoseconds: 250 ms becomes 0 s and 250000000 ns.
    timespec limit{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal, a changed word or the limit all just end this wait; the caller looks again.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &limit, nullptr, 0);
}

void futexWakeAll(std::atomic<uint32_t>& word) noexcept
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

constexpr int kRunEndRecheckMs = 250;
} // namespace

void IO_base::waitForRunEnd()
{
    // If this stayed true from an earlier run, afterDeviceCycle would skip its wake and the end
    // would be noticed only at the next timed recheck.
    runEndWoken_.store(false, std::memory_order_release);
    for (;;)
    {
        // Read before the checks: a wake between them and the wait changes the word, so the wait returns.
        const uint32_t seen = runEndSignal_.load(std::memory_order_acquire);
        // The error flag is published after its text; reading it first keeps the text complete.
        if (hasError())
            return;
        AudioDriverClient* target = client();
        if (!target || target->isProcessingComplete())
            return;
        // The kernel sleeps only while the word still equals `seen`: if it was 7 and a wake has
        // made it 8, the call returns at once and the loop checks again.
        futexWait(runEndSignal_, seen, kRunEndRecheckMs);
    }
}

void IO_base::afterDeviceCycle() noexcept
{
    if (runEndWoken_.load(std::memory_order_relaxed))
        return;
    AudioDriverClient* target = client();
    if (target && target->isProcessingComplete())
    {
        // Set before the wake, so later cycles leave at the first test and make no further system
        // call.
        runEndWoken_.store(true, std::memory_order_relaxed);
        wakeRunEndWaiter();
    }
}

void IO_base::wakeRunEndWaiter() noexcept
{
    // The count must change before the wake; otherwise a waiter about to sleep on the old value
    // would miss it. Wraparound is harmless, since just a difference matters.
    runEndSignal_.fetch_add(1, std::memory_order_acq_rel);
    futexWakeAll(runEndSignal_);
}

// ---------------------------------------------------------------------------
// Sample formats. The scales are not symmetric: the way out keeps the largest
// value a step below full scale, the way in divides by a slightly larger number.

namespace
{
void store24(uint8_t* out, int32_t value) noexcept
{
    // Least significant byte first, whatever the host order: -2 is stored as FE FF FF.
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>((value >> 16) & 0xFF);
}

/// A sample as an integer of `fullScale` steps: NaN gives 0, 1 and above fullScale, -1 and below -1.
int32_t quantise(double x, double fullScale) noexcept
{
    // NaN fails both comparisons below and would reach the integer cast, where its result is
    // undefined.
    if (std::isnan(x))
        return 0;
    if (x >= 1.0)
        return static_cast<int32_t>(fullScale);
    if (x <= -1.0)
        x = -1.0;
    // The cast drops the fraction towards zero, so with fullScale 32767 an x of 0.5 gives 16383.5
    // + 0.5 = 16384, while -1 gives -32766.5 and thus -32766.
    return static_cast<int32_t>(x * fullScale + 0.5);
}
} // namespace

void IO_base::float32toInt16(const float* in, void* out, int count) noexcept
{
    // `out` must be aligned for int16_t, unlike in the 24-bit and 32-bit versions, which write
    // through bytes.
    auto* samples = static_cast<int16_t*>(out);
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(quantise(in[i], 32767.0));
}

void IO_base::float32toInt24(const float* in, void* out, int count) noexcept
{
    auto* bytes = static_cast<uint8_t*>(out);
    for (int i = 0; i < count; ++i, bytes += 3)
        store24(bytes, quantise(in[i], 8388352.0)); // 0x7FFF00
}

void IO_base::float32toInt32(const float* in, void* out, int count) noexcept
{
    auto* bytes = static_cast<uint8_t*>(out);
    for (int i = 0; i < count; ++i, bytes += 4)
    {
        float x = in[i];
        int32_t value = 0;
        if (std::isnan(x))
            value = 0;
        else if (x > 1.0f)
            value = 0x7FFF0000;
        else
        {
            if (x < -1.0f)
                x = -1.0f;
            // The scale is 0x7FFF0000, which a float holds exactly, so 1 gives 0x7FFF0000 and -1
            // its negative; both fit in int32_t. roundf takes halves away from zero.
            value = static_cast<int32_t>(std::roundf(x * 2147418112.0f));
        }
        // Copying bytes lets `out` have any alignment.
        std::memcpy(bytes, &value, sizeof value);
    }
}

void IO_base::int16toFloat32(const void* in, float* out, int count) noexcept
{
    const auto* bytes = static_cast<const uint8_t*>(in);
    for (int i = 0; i < count; ++i, bytes += 2)
    {
        int16_t x = 0;
        std::memcpy(&x, bytes, sizeof x);
        // The divisor lies midway between the two extremes: 32767 gives about 0.999985 and -32768
        // about -1.000015, so a result can pass -1 slightly.
        out[i] = static_cast<float>(x * (1.0 / 32767.5));
    }
}

void IO_base::int24toFloat32(const void* in, float* out, int count) noexcept
{
    const auto* bytes = static_cast<const uint8_t*>(in);
    for (int i = 0; i < count; ++i, bytes += 3)
    {
        uint32_t raw = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                       (static_cast<uint32_t>(bytes[2]) << 16);
        // Bit 23 is the sign. Bytes 00 00 80 form 0x800000, which becomes 0xFF800000, or -8388608;
        // without this it would read as a positive number.
        if (raw & 0x800000u)
            raw |= 0xFF000000u; // sign of the 24-bit value
        const auto x = static_cast<int32_t>(raw);
        out[i] = static_cast<float>(x * (1.0 / 8388607.0));
    }
}

void IO_base::int32toFloat32(const void* in, float* out, int count) noexcept
{
    const auto* bytes = static_cast<const uint8_t*>(in);
    for (int i = 0; i < count; ++i, bytes += 4)
    {
        int32_t x = 0;
        std::memcpy(&x, bytes, sizeof x);
        // The product is computed in double and then rounded to float: the lowest integer gives
        // exactly -1, and the highest rounds up to 1.
        out[i] = static_cast<float>(x * (1.0 / 2147483648.0));
    }
}
