/*
 * Carries MIDI between the ALSA sequencer and the engine, with one extra thread for each
 * direction. Incoming events go from readerLoop through deliver to the input callback, stamped
 * with the time since StartStreams. Outgoing messages collect in pending_ through Output, move to
 * ring_ in PlayBuffer, and are encoded and scheduled on the queue by sendPublished. Setup builds
 * the handle, ports, coders and threads, StartStreams opens the gate for input and starts the
 * queue, and Stop joins both threads before it frees what they use. A second Setup needs a Stop in
 * between, because assigning to a joinable std::thread terminates the process.
 */
#include "frontend-wayland/MidiDriverAlsa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/IO_base.h"
#include "engine/MidiDriverTiming.h"

namespace
{
constexpr size_t coderBytes = 4096;
constexpr unsigned portType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// Capabilities are seen from the other clients' side: a port that can be read and subscribed for
// reading is a source, so it is an input for this program.
bool readable(unsigned capability)
{
    return (capability & SND_SEQ_PORT_CAP_READ) && (capability & SND_SEQ_PORT_CAP_SUBS_READ);
}

bool writable(unsigned capability)
{
    return (capability & SND_SEQ_PORT_CAP_WRITE) && (capability & SND_SEQ_PORT_CAP_SUBS_WRITE);
}

bool exported(unsigned capability)
{
    return !(capability & SND_SEQ_PORT_CAP_NO_EXPORT);
}

// Client 0 is the sequencer's own system client.
bool otherClient(const SequencerPort& port, int ownClient)
{
    return port.client != 0 && port.client != ownClient;
}

// Delivered messages are numbered across every run of the process.
std::atomic<int> deliveredCount{0};
} // namespace

MidiDriverAlsa::MidiDriverAlsa(SequencerOpener opener) : opener_(std::move(opener)) {}

MidiDriverAlsa::~MidiDriverAlsa()
{
    Stop();
}

std::string MidiDriverAlsa::portId(const char* prefix, int client, int port)
{
    return std::string(prefix) + std::to_string(client) + ":" + std::to_string(port);
}

void MidiDriverAlsa::errorMessage(const wchar_t* text)
{
    if (errorCallback_)
        errorCallback_(text);
}

// Works through a temporary handle that closes on return, so the seq_ of a running set-up is not
// touched.
std::vector<driverInfo> MidiDriverAlsa::GetDriverList()
{
    std::vector<driverInfo> list;
    std::unique_ptr<SequencerHandle> handle = opener_ ? opener_() : nullptr;
    if (!handle)
        return list;
    const int own = handle->clientId();
    // Inputs and outputs are numbered separately, and skipped ports use up no number. If the first
    // listed port is duplex, it appears twice, as input 0 and as output 0.
    int inputs = 0;
    int outputs = 0;
    for (const SequencerPort& port : handle->ports())
    {
        if (!otherClient(port, own) || !exported(port.capability))
            continue;
        const std::string name = port.clientName + ": " + port.portName;
        if (readable(port.capability))
            list.push_back({inputs++, portId("ALSA:MIDIIN:", port.client, port.port), name, false});
        if (writable(port.capability))
            list.push_back({outputs++, portId("ALSA:MIDIOUT:", port.client, port.port), name, true});
    }
    return list;
}

int MidiDriverAlsa::Setup(const std::string& inputIds, const std::string& outputId, IO_base* audioDriver,
                          MidiInputCallback onInput)
{
    // The callback and time correction are stored before any thread starts, so the reader and
    // sender find them in place. Without an audio driver the correction is 0 and
    // bufferSwitchPeriod_ keeps its earlier value.
    inputCallback_ = std::move(onInput);
    midiTimeCorrection_ = 0;
    if (audioDriver)
    {
        midiTimeCorrection_ = audioDriver->getLatency_ms();
        bufferSwitchPeriod_ = audioDriver->getBufferSize();
    }

    seq_ = opener_ ? opener_() : nullptr;
    if (!seq_)
    {
        errorMessage(L"ALSA MIDI: could not open the sequencer");
        return 0;
    }
    seq_->setClientName("Morvalent");
    // readerLoop depends on this: it reads events until the call fails, and a blocking handle
    // would hold it there, out of reach of Stop.
    seq_->setNonBlocking();

    if (inputCallback_)
    {
        // The flags look reversed but follow ALSA's view: other clients write into our input port,
        // and at the output below they read from our port.
        inPort_ = seq_->createSimplePort("input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, portType);
        if (inPort_ < 0)
        {
            inPort_ = -1;
            errorMessage(L"ALSA MIDI: could not create the input port");
        }
        else
        {
            connectAllInputs(inputIds);
            // The decoder must exist before the reader starts, since deliver uses it without a
            // lock. If it can't be made, the reader still runs but deliver drops each event.
            if (snd_midi_event_new(coderBytes, &decoder_) < 0)
                decoder_ = nullptr;
            if (decoder_)
                snd_midi_event_no_status(decoder_, 1); // every message carries its own status byte
            readerRunning_.store(true);
            readerThread_ = std::thread(&MidiDriverAlsa::readerLoop, this);
        }
    }

    static constexpr char outputPrefix[] = "ALSA:MIDIOUT:";
    int client = 0;
    int port = 0;
    // Both the prefix and two numbers must be there: "ALSA:MIDIOUT:128:0" gives client 128 and
    // port 0. An empty or foreign id skips the output without an error message.
    if (outputId.size() > 12 && outputId.rfind(outputPrefix, 0) == 0 &&
        std::sscanf(outputId.c_str(), "ALSA:MIDIOUT:%d:%d", &client, &port) == 2)
    {
        outPort_ = seq_->createSimplePort("output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, portType);
        queue_ = seq_->allocNamedQueue("Morvalent out");
        // The checks stop at the first failure. Whatever was already made stays in the members,
        // and Stop frees it.
        if (outPort_ >= 0 && queue_ >= 0 && seq_->connectTo(outPort_, client, port) >= 0 &&
            snd_midi_event_new(coderBytes, &encoder_) >= 0)
        {
            pending_.reserve();
            ring_ = std::make_unique<vorn::hosting::lock_free_fifo>(ringBytes);
            sendBytes_.assign(ringBytes, 0); // any record the ring holds fits
            sending_.store(true);
            sender_ = std::thread(&MidiDriverAlsa::sendLoop, this);
            // Set last, once ring, buffer and encoder exist, because Output and PlayBuffer take
            // this flag as leave to use them.
            outputOpen_ = true;
            return 0;
        }
        errorMessage(L"ALSA MIDI: could not open the output device");
    }
    return 0;
}

void MidiDriverAlsa::connectAllInputs(const std::string& selection)
{
    const int own = seq_->clientId();
    for (const SequencerPort& port : seq_->ports())
    {
        if (!otherClient(port, own) || !readable(port.capability) || !exported(port.capability))
            continue;
        // Whole ids only: "…:20:1" must not also select "…:20:10".
        if (midi_driver::inputSelected(selection, portId("ALSA:MIDIIN:", port.client, port.port)))
            seq_->connectFrom(inPort_, port.client, port.port); // a refused subscription is not an error
    }
}

// Rebuilds the time point from the stored tick count. The result means something only after
// StartStreams, which is why deliver tests started_ first.
int64_t MidiDriverAlsa::msSinceStart() const noexcept
{
    const auto start = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(startTime_.load(std::memory_order_acquire)));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

void MidiDriverAlsa::readerLoop()
{
    pollfd descriptors[8];
    int count = seq_->pollDescriptors(descriptors, 8);
    if (count < 1)
        return;
    unsigned char buffer[coderBytes];
    while (readerRunning_.load())
    {
        // The 100 ms limit lets the loop look at readerRunning_ even when no MIDI arrives. A
        // timeout and a poll error both just lead to another round.
        if (poll(descriptors, static_cast<nfds_t>(count), 100) <= 0)
            continue;
        snd_seq_event_t* event = nullptr;
        while (readerRunning_.load() && seq_->eventInput(&event) >= 0)
        {
            if (event)
                deliver(*event, buffer, static_cast<long>(sizeof buffer));
        }
    }
}

// Runs on the reader thread, and so does the callback. Events that arrive before StartStreams are
// dropped, as they have no start time to be measured from, and so are events that have no MIDI
// byte form.
void MidiDriverAlsa::deliver(const snd_seq_event_t& event, unsigned char* buffer, long space)
{
    if (!started_.load() || !inputCallback_ || !decoder_)
        return;
    const long length = snd_midi_event_decode(decoder_, buffer, space, &event);
    if (length <= 0)
        return;
    const int number = ++deliveredCount;
    // Bytes the message doesn't have are printed as 00, so the two-byte message c0 05 shows as "c0
    // 05 00".
    std::fprintf(stderr, "[midi] in #%d: %ld bytes [%02x %02x %02x] at %lldms started=%d\n", number, length,
                 buffer[0], length > 1 ? buffer[1] : 0, length > 2 ? buffer[2] : 0,
                 static_cast<long long>(msSinceStart()), started_.load() ? 1 : 0);
    std::fflush(stderr);
    inputCallback_(static_cast<long>(msSinceStart()), static_cast<int>(length), buffer);
}

void MidiDriverAlsa::StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs)
{
    const auto now = std::chrono::steady_clock::now();
    // The start time is stored before started_ is set, so a reader that sees the flag also
    // measures from the new start.
    startTime_.store(now.time_since_epoch().count(), std::memory_order_release);
    // The offset tells how much later than the audio the MIDI clock began: with audio started at
    // 1000 ms and now at 1030 ms it is 30.
    startOffsetMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - audioStart).count());
    if (outputOpen_)
        seq_->startQueue(queue_);
    started_.exchange(true);
}

void MidiDriverAlsa::Output(int timeMs, int size, const unsigned char* bytes)
{
    if (outputOpen_)
        pending_.add(timeMs, bytes, size);
}

void MidiDriverAlsa::PlayBuffer(unsigned int /*nowMs*/)
{
    if (outputOpen_ && !pending_.empty())
    {
        // Copies only: encoding, queueing and draining are the sender thread's.
        pending_.forEach([this](int timeMs, const unsigned char* bytes, int length) {
            // Each record in the ring is an 8-byte header, time and length, followed by the
            // message bytes, so a three-byte note takes 11 bytes. sendPublished must read the same
            // layout.
            const int32_t header[2] = {timeMs, length};
            // Room is checked for the whole record before anything is pushed, so a record is never
            // cut. The return leaves only the lambda, and a later, shorter message may still fit.
            if (ring_->freeSpace() < static_cast<int32_t>(sizeof header) + length)
            {
                ringDropped_.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            ring_->pushString(sizeof header, header);
            ring_->pushString(length, bytes);
        });
        // One Send for the whole batch, after the last push, hands the sender its messages
        // together.
        ring_->Send();
    }
    pending_.clear();
}

void MidiDriverAlsa::sendLoop()
{
    while (sending_.load(std::memory_order_acquire))
    {
        if (!sendPublished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool MidiDriverAlsa::sendPublished()
{
    if (ring_->readyBytes() == 0)
        return false;
    // Eight bytes are one header; with less than that there is no record to start on.
    while (ring_->readyBytes() >= 8)
    {
        int32_t header[2] = {};
        ring_->popString(sizeof header, header);
        const int32_t length = header[1];
        if (length <= 0 || length > ring_->readyBytes())
            break; // only whole records are ever published
        unsigned char* bytes = sendBytes_.data();
        ring_->popString(length, bytes);
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        // Clears what an earlier message left in the encoder, such as running status or an
        // unfinished message, so that each record is encoded on its own.
        snd_midi_event_reset_encode(encoder_);
        if (snd_midi_event_encode(encoder_, bytes, length, &event) < 1)
            continue;
        const int t = midi_driver::sendTimeMs(midiTimeCorrection_, header[0]);
        // The time is split into seconds and nanoseconds: t = 1234 gives 1 s and 234,000,000 ns.
        // The 0 in the schedule call below makes it an absolute queue time.
        snd_seq_real_time_t when{static_cast<unsigned>(t / 1000), static_cast<unsigned>(t % 1000) * 1000000u};
        snd_seq_ev_schedule_real(&event, queue_, 0, &when);
        snd_seq_ev_set_source(&event, outPort_);
        // Addresses the event to the port's subscribers, which is how it reaches the destination
        // that Setup connected.
        snd_seq_ev_set_subs(&event);
        seq_->eventOutput(&event);
    }
    seq_->drainOutput();
    return true;
}

void MidiDriverAlsa::TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& timeCorrectionMs,
                              int& inputOffsetMs, int& startOffsetMs)
{
    midi_driver::timeSync(outputOpen_, inPort_ >= 0, driverOffsetMs, latencyMs, outputOffsetMs, timeCorrectionMs,
                          inputOffsetMs, startOffsetMs, midiTimeCorrection_);
}

// May be called repeatedly or without a Setup, as each step checks what exists. The audio
// callbacks must have ended before, since nothing here waits for a running PlayBuffer that uses
// ring_. It must not be called from the input callback, which runs on the thread joined here.
int MidiDriverAlsa::Stop()
{
    started_.exchange(false);
    readerRunning_.exchange(false);
    if (readerThread_.joinable())
        readerThread_.join();
    // What the sender has not sent is dropped, as the queue is freed anyway.
    sending_.store(false, std::memory_order_release);
    // The sender finishes the batch it is in and then sees the flag. Only after this join may the
    // ring, the handle and the encoder go.
    if (sender_.joinable())
        sender_.join();
    outputOpen_ = false;
    ring_.reset();
    if (seq_)
    {
        // The queue is freed while the handle is still open, as the call goes through it.
        if (queue_ >= 0)
            seq_->freeQueue(queue_);
        queue_ = -1;
        seq_.reset();
    }
    inPort_ = -1;
    outPort_ = -1;
    if (decoder_)
        snd_midi_event_free(decoder_);
    decoder_ = nullptr;
    if (encoder_)
        snd_midi_event_free(encoder_);
    encoder_ = nullptr;
    outputOpen_ = false;
    pending_.clear();
    return 0;
}
