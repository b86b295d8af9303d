/*
 * Plays the engine's output through one PipeWire playback stream, rendered on the thread of a
 * pw_thread_loop. Prepare starts the loop, connects an inactive stream and waits for its
 * negotiation; StartStream activates it; Stop ends rendering and deactivates it; Cleanup also
 * removes stream and loop. On the loop's thread onProcess has fillBuffer fill the dequeued buffer,
 * with silence while not running, and the other callbacks take format and state changes. Control
 * calls work on the stream under the loop's lock, while atomics such as running_, cyclesRendering_
 * and renderBlockSize_ tell a cycle whether it may enter the engine.
 */
#include "frontend-wayland/IO_PipeWire.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <sched.h>

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include "engine/AudioDriverClient.h"
#include "engine/DeviceCycle.h"
#include "engine/UIoManager.h"

struct PipeWireHandles
{
    // Set only after the thread has started, so non-null means a running loop. The stream is
    // created on this loop and must be destroyed before it.
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    // Touched only on the loop's thread, once the loop runs.
    bool loopPriorityAsked = false;
};

namespace
{
// pw_init once per process; pw_deinit when the process ends.
class PwLibrary
{
public:
    PwLibrary() { pw_init(nullptr, nullptr); }
    ~PwLibrary() { pw_deinit(); }
    PwLibrary(const PwLibrary&) = delete;
    PwLibrary& operator=(const PwLibrary&) = delete;
};

// The stream's C callbacks, each forwarding to the driver it was given.
struct PwStreamGlue
{
    static void stateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state, const char* error)
    {
        // The data pointer is the `this` Prepare gave to pw_stream_new_simple, so the driver must
        // outlive its stream; the destructor tears the stream down for that reason.
        static_cast<IO_PipeWire*>(data)->onStateChanged(state, error);
    }
    static void paramChanged(void* data, uint32_t id, const spa_pod* param)
    {
        static_cast<IO_PipeWire*>(data)->onParamChanged(id, param);
    }
    static void process(void* data) { static_cast<IO_PipeWire*>(data)->onProcess(); }
};

pw_stream_events makeStreamEvents()
{
    // Zeroed first, so that the events not set below stay null and PipeWire skips them.
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &PwStreamGlue::stateChanged;
    events.param_changed = &PwStreamGlue::paramChanged;
    events.process = &PwStreamGlue::process;
    return events;
}

// PipeWire keeps a pointer to this table instead of copying it, so it has to outlive the streams.
const pw_stream_events streamEvents = makeStreamEvents();

// Each byte becomes one character: PipeWire's texts are ASCII.
std::wstring widenBytes(const char* text)
{
    std::wstring wide;
    for (const char* p = text; *p; ++p)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return wide;
}

std::wstring streamErrorText(const char* error)
{
    // A null or empty text becomes "PipeWire: stream error".
    return L"PipeWire: " + widenBytes(error && *error ? error : "stream error");
}

// Holds the loop's lock for a scope, so an early return releases it too. The loop's thread holds
// the same lock while it runs callbacks, so none runs there meanwhile.
class LoopLock
{
public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pw_thread_loop* loop_;
};
} // namespace

IO_PipeWire::IO_PipeWire() : handles_(std::make_unique<PipeWireHandles>()) {}

IO_PipeWire::~IO_PipeWire()
{
    running_.store(false);
    if (handles_->stream)
    {
        {
            LoopLock lock(handles_->loop);
            pw_stream_set_active(handles_->stream, false);
        }
        teardownStream();
    }
    // Last, because teardownStream still needs the loop for its lock.
    teardownLoop();
}

void IO_PipeWire::MakeDriverList()
{
    if (listMade_)
        return;
    // One entry is enough: Prepare ignores the device id and lets PipeWire choose the target.
    AddDriverDescription(new IO_output_info(L"Default audio output (PipeWire)", L"PipeWire:default", this));
    listMade_ = true;
}

int IO_PipeWire::getLatency_ms()
{
    const int quantum = lastQuantum_.load(std::memory_order_relaxed);
    // Until a cycle has set a positive quantum, the prepared block size stands in. 512 frames at
    // 48000 Hz are 10.67 ms, returned as 10.
    const int frames = quantum > 0 ? quantum : bufferSize_;
    const int rate = getSampleRate();
    return rate > 0 ? static_cast<int>(frames * 1000.0 / rate) : 0;
}

// Builds the "frames/rate" text for PipeWire's node latency: 10 ms at 48000 Hz gives "480/48000".
// An empty result means no wish, and Prepare then leaves the property unset.
std::string IO_PipeWire::nodeLatency(int requestedRate, int latencyMs)
{
    if (latencyMs <= 0)
        return {};
    int frames = 0;
    int rate = requestedRate;
    if (requestedRate > 0)
    {
        const int64_t product = static_cast<int64_t>(latencyMs) * requestedRate;
        // The product is in thousandths of a frame. Up to 16999 it would divide to 16 or less, so
        // 16 is the floor: 1 ms at 8000 Hz gives 16, not 8. It is 64 bits wide so that a long
        // latency does not overflow.
        frames = product > 16999 ? static_cast<int>(product / 1000) : 16;
    }
    else
    {
        rate = defaultRate;
        frames = latencyMs * (defaultRate / 1000);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", frames, rate);
    return text;
}

// Uses the same floor of 16 as nodeLatency, but with the rate in force: 10 ms at 44100 Hz gives
// 441 frames. Without a latency setting the default block is used.
int IO_PipeWire::blockFor(int latencyMs, int rate) noexcept
{
    if (latencyMs <= 0)
        return defaultBlock;
    const int64_t frames = static_cast<int64_t>(latencyMs) * rate;
    return frames > 16999 ? static_cast<int>(frames / 1000) : 16;
}

namespace
{
// Refused without the right to it: the thread then renders at normal priority.
void raiseThisThreadsPriority()
{
    sched_param param{};
    // Capped at what the system allows; with Linux's FIFO maximum of 99 this is 70.
    param.sched_priority = std::min(70, sched_get_priority_max(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
} // namespace

bool IO_PipeWire::ensureLoop()
{
    // Built on the first call, so pw_init has run before any other PipeWire call here, and kept
    // until the process ends.
    static PwLibrary library;
    if (handles_->loop)
        return true;
    pw_thread_loop* loop = pw_thread_loop_new("Morvalent audio", nullptr);
    if (!loop)
    {
        setErrorText(L"PipeWire: could not create a thread loop");
        return false;
    }
    // A new loop brings a new thread, which has to ask for its priority again. Cleared before the
    // start, while no thread can be reading it.
    handles_->loopPriorityAsked = false;
    if (pw_thread_loop_start(loop) != 0)
    {
        pw_thread_loop_destroy(loop);
        setErrorText(L"PipeWire: could not start the audio thread");
        return false;
    }
    handles_->loop = loop;
    return true;
}

bool IO_PipeWire::Prepare(const std::wstring& /*deviceId*/, bool /*wantInput*/, bool wantOutput)
{
    clearError();
    // A stream left from an earlier run or a failed attempt goes first; the loop is kept and
    // reused.
    teardownStream();
    if (!ensureLoop())
        return false;

    const int rate = rateToAsk(sampleRateSetting());
    pw_properties* properties =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE,
                          "Production", PW_KEY_APP_NAME, "Morvalent", PW_KEY_NODE_NAME, "Morvalent", nullptr);
    // Must be set before the stream is created, because the stream takes over the properties.
    if (const std::string latency = nodeLatency(sampleRateSetting(), latencyMs_); !latency.empty() && properties)
        pw_properties_set(properties, PW_KEY_NODE_LATENCY, latency.c_str());

    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    const char* error = nullptr;
    {
        // Held from creation to the end of negotiation, so the loop's thread runs callbacks only
        // while the wait below gives the lock up.
        LoopLock lock(handles_->loop);
        // Takes ownership of the properties, so they are not freed here.
        handles_->stream = pw_stream_new_simple(pw_thread_loop_get_loop(handles_->loop), "Morvalent", properties,
                                                &streamEvents, this);
        if (!handles_->stream)
        {
            setErrorText(L"PipeWire: could not create a stream");
            return false;
        }

        uint8_t podBuffer[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, podBuffer, sizeof podBuffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = static_cast<uint32_t>(rate);
        info.channels = static_cast<uint32_t>(MaxOutputChannels());
        // Positions all 0: PipeWire maps the channels in order.
        const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        // Inactive keeps cycles from starting before StartStream; mapped buffers give fillBuffer a
        // plain memory pointer. Without the real-time process flag, process runs on the loop's own
        // thread.
        const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_INACTIVE |
                                                        PW_STREAM_FLAG_MAP_BUFFERS);
        if (pw_stream_connect(handles_->stream, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0)
        {
            // The failed stream stays in handles_; the next Prepare, Cleanup or the destructor
            // removes it.
            setErrorText(L"PipeWire: stream connect failed");
            return false;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;)
        {
            state = pw_stream_get_state(handles_->stream, &error);
            // An inactive stream that has been negotiated rests in the paused state, so paused
            // counts as ready.
            if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING ||
                state == PW_STREAM_STATE_ERROR)
                break;
            if (std::chrono::steady_clock::now() >= deadline)
            {
                setErrorText(L"PipeWire: stream negotiation timed out (is the daemon running?)");
                return false;
            }
            // Releases the lock while it waits, which lets negotiation go on. onStateChanged wakes
            // it; otherwise it returns after a second, so the deadline is checked even if no event
            // comes.
            pw_thread_loop_timed_wait(handles_->loop, 1);
        }
        if (state == PW_STREAM_STATE_ERROR)
        {
            // Copied while the lock is held, since the text belongs to the stream.
            setErrorText(streamErrorText(error));
            return false;
        }
    }

    // Sized only now, from the rate read after negotiation and not the one asked for.
    adoptBlock(blockFor(latencyMs_, getSampleRate()), wantOutput);
    return true;
}

void IO_PipeWire::adoptBlock(int block, bool wantOutput)
{
    bufferSize_ = block;
    AllocPluginBuffers(block, 0, wantOutput ? MaxOutputChannels() : 0);
    // Published after the buffers exist: fillBuffer reads it with acquire, so a cycle that sees
    // the new size also sees the buffers made for it.
    renderBlockSize_.store(block, std::memory_order_release);
}

std::string IO_PipeWire::streamProperty(const char* key) const
{
    if (!handles_->stream)
        return {};
    LoopLock lock(handles_->loop);
    const pw_properties* properties = pw_stream_get_properties(handles_->stream);
    const char* value = properties ? pw_properties_get(properties, key) : nullptr;
    // The result is a copy made before the lock is released; the pointer itself belongs to the
    // stream's properties.
    return value ? value : "";
}

bool IO_PipeWire::StartStream()
{
    if (!handles_->stream)
        return false;
    // On before the stream is activated, so that the first cycle already renders instead of
    // playing silence.
    setRunning(true);
    LoopLock lock(handles_->loop);
    pw_stream_set_active(handles_->stream, true);
    return true;
}

void IO_PipeWire::setRunning(bool running) noexcept
{
    // Sequentially consistent on both sides: a cycle either sees the flag off or is counted before we look.
    running_.store(running);
    if (running)
        return;
    // Waits for a cycle that was counted before the flag went off. It must not be called from
    // inside a cycle, which would then wait for itself.
    while (cyclesRendering_.load() != 0)
        std::this_thread::yield();
}

void IO_PipeWire::Stop()
{
    // Rendering ends before the stream is deactivated: once this returns no cycle is in the
    // engine, and cycles that still come play silence.
    setRunning(false);
    if (!handles_->stream)
        return;
    LoopLock lock(handles_->loop);
    pw_stream_set_active(handles_->stream, false);
}

void IO_PipeWire::Cleanup()
{
    Stop();
    teardownStream();
    teardownLoop();
}

void IO_PipeWire::teardownStream()
{
    if (!handles_->stream)
        return;
    // With the lock held no callback on the loop's thread can use the stream while it is destroyed
    // and its pointer cleared.
    LoopLock lock(handles_->loop);
    pw_stream_disconnect(handles_->stream);
    pw_stream_destroy(handles_->stream);
    handles_->stream = nullptr;
}

void IO_PipeWire::teardownLoop()
{
    if (!handles_->loop)
        return;
    // Must be called without the loop's lock: it joins the thread, which needs that lock to
    // finish.
    pw_thread_loop_stop(handles_->loop);
    pw_thread_loop_destroy(handles_->loop);
    handles_->loop = nullptr;
}

// ---------------------------------------------------------------------------
// Loop thread

void IO_PipeWire::onProcess() noexcept
{
    pw_buffer* buffer = pw_stream_dequeue_buffer(handles_->stream);
    // No buffer is free for this cycle, so there is nothing to fill or give back.
    if (!buffer)
        return;
    fillBuffer(buffer);
    // The tick check follows fillBuffer because it uses the quantum stored there. Ticks are
    // compared only when their clock runs at the stream's rate, so that one tick is one frame.
    pw_time time{};
    if (pw_stream_get_time_n(handles_->stream, &time, sizeof time) == 0 && time.ticks != 0 &&
        time.rate.denom == static_cast<uint32_t>(getSampleRate()))
    {
        // With 1024 frames a cycle at tick 48000 expects the next at 49024; if it comes at 50048,
        // one miss is counted, however long the gap. Zero means there is no earlier cycle to
        // compare with.
        if (nextTicks_ != 0 && time.ticks > nextTicks_)
            missedCycles_.fetch_add(1, std::memory_order_relaxed);
        nextTicks_ = time.ticks + static_cast<uint64_t>(lastQuantum_.load(std::memory_order_relaxed));
    }
    // Queued whatever fillBuffer did, or the stream would run out of buffers.
    pw_stream_queue_buffer(handles_->stream, buffer);
}

void IO_PipeWire::fillBuffer(pw_buffer* buffer) noexcept
{
    if (!buffer || !buffer->buffer || buffer->buffer->n_datas == 0)
        return;
    spa_data& data = buffer->buffer->datas[0];
    const int channels = channelCount();
    const int stride = channels * static_cast<int>(sizeof(float));
    // The frames that fit, cut to what PipeWire asks for: 8192 bytes of stereo float hold 1024
    // frames, and a request for 256 makes it 256. A request of 0 means none was given.
    uint32_t frames = stride > 0 ? data.maxsize / static_cast<uint32_t>(stride) : 0;
    if (buffer->requested != 0 && buffer->requested < frames)
        frames = static_cast<uint32_t>(buffer->requested);
    lastQuantum_.exchange(static_cast<int>(frames));

    if (data.data)
    {
        auto* device = static_cast<float*>(data.data);
        // Counted before the flag is read, so Stop waits for this cycle before the engine goes away.
        cyclesRendering_.fetch_add(1);
        AudioDriverClient* target = client();
        UIoManager* manager = ioManager();
        // The engine is entered only with a client, a manager, the running flag and an adopted
        // block size; otherwise the buffer is cleared, so old samples are not played again.
        if (target && manager && running_.load() && renderBlockSize_.load(std::memory_order_acquire) > 0)
        {
            const EngineChannels engine = engineChannels();
            device_cycle::render(
                *manager, static_cast<int>(frames),
                [this] { return renderBlockSize_.load(std::memory_order_relaxed); }, engine, [](int, int) {},
                [&](int done, int n) { device_cycle::interleave(engine, device, channels, done, n); });
            trace(device, channels, static_cast<int>(frames));
            afterDeviceCycle();
        }
        else
        {
            std::memset(device, 0, static_cast<size_t>(stride) * frames);
        }
        // Lets setRunning go on; nothing after this line touches the engine.
        cyclesRendering_.fetch_sub(1);
    }
    if (data.chunk)
    {
        // Tells PipeWire how much of the buffer is valid; silence is described the same way as
        // sound.
        data.chunk->offset = 0;
        data.chunk->stride = stride;
        data.chunk->size = static_cast<uint32_t>(stride) * frames;
    }
}

void IO_PipeWire::trace(const float* device, int channels, int frames) noexcept
{
    // The environment is read once, at the first cycle, so changing the variable later has no
    // effect. The sums are plain statics and need a single rendering thread.
    static const bool audioTrace = std::getenv("MV_AUDIO_TRACE") != nullptr;
    static double acc = 0.0;
    static unsigned long long total = 0;
    if (!audioTrace || engineChannels().outputCount == 0 || channels <= 0)
        return;
    // The device's first channel is the engine's first output, for the whole cycle.
    for (int i = 0; i < frames; ++i)
    {
        const double x = device[static_cast<size_t>(i) * static_cast<size_t>(channels)];
        acc += x * x;
    }
    total += static_cast<unsigned long long>(frames);
    const int rate = getSampleRate();
    // Reports after at least a second of frames, then starts over: at 48000 Hz with cycles of
    // 1024, the 47th brings the total to 48128 and prints 1 s.
    if (rate > 0 && total >= static_cast<unsigned long long>(rate))
    {
        std::fprintf(stderr, "[audio] engine rms %.4f over %llus\n", std::sqrt(acc / static_cast<double>(total)),
                     total / static_cast<unsigned long long>(rate));
        std::fflush(stderr);
        acc = 0.0;
        total = 0;
    }
}

void IO_PipeWire::onParamChanged(uint32_t id, const spa_pod* param) noexcept
{
    // Other parameters are of no interest, and a null one means the format was cleared; the last
    // rate and channel count then stay.
    if (id != SPA_PARAM_Format || !param)
        return;
    uint32_t mediaType = 0;
    uint32_t mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_audio ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_audio_info_raw info{};
    if (spa_format_audio_raw_parse(param, &info) < 0 || info.rate == 0 || info.channels == 0)
        return;
    const int rate = static_cast<int>(info.rate);
    // The exchange yields the old rate, so a repeated format with the same rate does not restart a
    // run. While nothing runs, the new values are simply stored.
    const int previous = sampleRate_.exchange(rate);
    channelCount_.store(static_cast<int>(info.channels));
    // The engine was built for the old rate and would play at the wrong pitch: a new run builds it anew.
    if (rate != previous && running_.load(std::memory_order_acquire))
    {
        if (AudioDriverClient* target = client())
            target->DoImmediateRestart();
    }
}

void IO_PipeWire::onStateChanged(int state, const char* error) noexcept
{
    // The loop's thread renders: it asks for real-time scheduling where the system grants it (at normal
    // priority on a busy machine it misses cycles, each a gap the listener hears). Asked from here, the
    // first event on that thread, not through a blocking invoke from the GUI thread: such an invoke
    // without the loop's lock left the lock with the GUI thread, and stopping the loop then waited forever.
    if (!handles_->loopPriorityAsked && handles_->loop && pw_thread_loop_in_thread(handles_->loop))
    {
        handles_->loopPriorityAsked = true;
        raiseThisThreadsPriority();
    }
    // Only a running stream reports its error here; during set-up Prepare finds the error state
    // itself and returns false.
    if (state == PW_STREAM_STATE_ERROR && running_.load(std::memory_order_acquire))
    {
        // Text first, flag second: Render reads the flag before it trusts the text.
        setErrorText(streamErrorText(error));
        on_error();
    }
    if (handles_->loop)
        pw_thread_loop_signal(handles_->loop, false);
}
