/*
 * Carries MIDI between JUCE's ports and the engine, on a clock that starts at StartStreams. Setup
 * opens the chosen ports and starts the sender thread. Incoming messages go straight to the input
 * callback; outgoing ones are queued in a ring by Output, released by PlayBuffer, and sorted and
 * sent when due by the sender thread. That thread alone uses the waiting list and its bytes while
 * it runs; Setup and Stop touch them only when it does not.
 */
#include "frontend-juce/drivers/MidiDriverJuce.h"


#include "engine/IO_base.h"
#include "engine/MidiDriverTiming.h"

namespace
{
// Setup puts these before a device's identifier again to compare it with a chosen id, so they must
// stay the same as in the ids GetDriverList gives out.
const std::string inputPrefix = "VX:MIDIIN:";
const std::string outputPrefix = "VX:MIDIOUT:";

// How long the sender sleeps between looks at the ring: well inside the shortest audio block.
constexpr auto senderPeriod = std::chrono::milliseconds(1);

std::wstring wide(const juce::String& text)
{
    return text.toWideCharPointer();
}
} // namespace

MidiDriverJuce::MidiDriverJuce(std::unique_ptr<MidiPorts> ports) : ports_(std::move(ports)) {}

MidiDriverJuce::~MidiDriverJuce()
{
    // A std::thread destroyed while still joinable ends the program, so the sender must be joined
    // here.
    Stop();
}

void MidiDriverJuce::errorMessage(const std::wstring& text)
{
    if (errorCallback_)
        errorCallback_(text.c_str());
}

std::vector<driverInfo> MidiDriverJuce::GetDriverList()
{
    std::vector<driverInfo> list;
    int index = 0;
    for (const juce::MidiDeviceInfo& device : ports_->inputs())
        list.push_back({index++, inputPrefix + device.identifier.toStdString(), device.name.toStdString(), false});
    // Outputs count from 0 again: two inputs and one output get 0, 1 and 0, so an index is unique
    // only together with the output flag.
    index = 0;
    for (const juce::MidiDeviceInfo& device : ports_->outputs())
        list.push_back({index++, outputPrefix + device.identifier.toStdString(), device.name.toStdString(), true});
    return list;
}

int MidiDriverJuce::Setup(const std::string& inputIds, const std::string& outputId, IO_base* audioDriver,
                          ::MidiInputCallback onInput)
{
    inputCallback_ = std::move(onInput);
    midiTimeCorrection_ = 0;
    if (audioDriver)
    {
        // The audio device must be open by now, since its latency shifts the send time of each
        // outgoing message. Without an audio driver the correction stays 0.
        midiTimeCorrection_ = audioDriver->getLatency_ms();
        bufferSwitchPeriod_ = audioDriver->getBufferSize();
    }

    if (inputCallback_)
    {
        for (const juce::MidiDeviceInfo& device : ports_->inputs())
        {
            // Whole ids only: "…:A" must not also select "…:AB".
            if (!midi_driver::inputSelected(inputIds, inputPrefix + device.identifier.toStdString()))
                continue;
            // Opened but not started; StartStreams does that. A port that fails is reported and
            // the others are still tried.
            if (std::unique_ptr<MidiInputPort> input = ports_->openInput(device.identifier, this))
                inputs_.push_back(std::move(input));
            else
                errorMessage(L"JUCE MIDI: could not open input '" + wide(device.name) + L"'");
        }
    }

    for (const juce::MidiDeviceInfo& device : ports_->outputs())
    {
        if (outputPrefix + device.identifier.toStdString() != outputId)
            continue;
        if (std::unique_ptr<MidiOutputPort> output = ports_->openOutput(device.identifier))
            output_ = std::move(output);
        else
            errorMessage(L"JUCE MIDI: could not open output '" + wide(device.name) + L"'");
        break;
    }

    // The ring outlives Stop and is used again, so an open output implies a ring; Output and
    // PlayBuffer rely on that without testing it.
    if (output_ && !ring_)
        ring_ = std::make_unique<vorn::hosting::lock_free_fifo>(ringBytes);
    outputOpen_ = output_ != nullptr;
    // A second Setup without a Stop keeps the running sender: its lists must not be cleared under
    // it, and assigning to a joinable thread would end the program.
    if (outputOpen_ && !sender_.joinable())
    {
        ring_->Reset();
        waiting_.clear();
        // Reserved ahead so that the sender seldom has to allocate while messages are due.
        waiting_.reserve(ringBytes / 8);
        waitingBytes_.clear();
        waitingBytes_.reserve(2 * ringBytes);
        spareBytes_.reserve(2 * ringBytes);
        // Set before the thread starts, or its loop could read false and end at once.
        sending_.store(true, std::memory_order_release);
        sender_ = std::thread([this] { sendLoop(); });
    }
    return 0;
}

void MidiDriverJuce::StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs)
{
    // The zero point of both directions; it must be in place before started_ lets the first
    // incoming message be timed against it.
    startMs_.store(juce::Time::getMillisecondCounterHiRes(), std::memory_order_release);
    startOffsetMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - audioStart).count());
    for (const auto& input : inputs_)
        input->start();
    // Last, so that messages arriving while the ports are still being started are dropped.
    started_.exchange(true);
}

void MidiDriverJuce::handleIncomingMidiMessage(juce::MidiInput* /*source*/, const juce::MidiMessage& message)
{
    if (!started_.load(std::memory_order_acquire) || !inputCallback_)
        return;
    // JUCE stamps incoming messages in seconds of its millisecond counter.
    const double t = message.getTimeStamp() * 1000.0 - startMs();
    const long timeMs = t > 0.0 ? static_cast<long>(t) : 0;
    // The callback copies the bytes; it only takes them as non-const.
    inputCallback_(timeMs, message.getRawDataSize(), const_cast<unsigned char*>(message.getRawData()));
}

void MidiDriverJuce::Output(int timeMs, int size, const unsigned char* bytes)
{
    if (!outputOpen_ || size <= 0 || !bytes)
        return;
    const RecordHeader header{midi_driver::sendTimeMs(midiTimeCorrection_, timeMs), size};
    const auto needed = static_cast<int32_t>(sizeof header) + size;
    // Room is checked for header and bytes together, since a header without its bytes would make
    // the reader take later records for message data. A message that does not fit is dropped whole
    // and counted.
    if (ring_->freeSpace() < needed)
    {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_->pushString(sizeof header, &header);
    ring_->pushString(size, bytes);
}

void MidiDriverJuce::PlayBuffer(unsigned int /*nowMs*/)
{
    if (outputOpen_)
        ring_->Send();
}

void MidiDriverJuce::takePublished()
{
    RecordHeader header{};
    while (ring_->readyBytes() >= static_cast<int32_t>(sizeof header))
    {
        // Once a header is there its bytes are taken without a further check. That holds only if
        // Send never falls between the two pushes of Output, so Output and PlayBuffer must not
        // overlap.
        ring_->popString(sizeof header, &header);
        const auto offset = static_cast<uint32_t>(waitingBytes_.size());
        // Growing may move the storage, which is why a waiting message keeps an offset and not a
        // pointer.
        waitingBytes_.resize(offset + static_cast<size_t>(header.length));
        ring_->popString(header.length, waitingBytes_.data() + offset);
        // Mostly in order already: the place is found from the end; equal times keep their order.
        auto place = waiting_.end();
        // With 10, 20, 20 waiting, a new 20 goes to the end and a 15 goes right after the 10.
        while (place != waiting_.begin() && (place - 1)->sendMs > header.sendMs)
            --place;
        waiting_.insert(place, Waiting{header.sendMs, offset, header.length});
    }
}

void MidiDriverJuce::compactWaitingBytes()
{
    // Sent messages leave the list but not their bytes, which are reclaimed here: all at once when
    // nothing waits, else by copying once ringBytes are reached.
    if (waiting_.empty())
    {
        waitingBytes_.clear();
        return;
    }
    if (waitingBytes_.size() < ringBytes)
        return;
    spareBytes_.clear();
    for (Waiting& message : waiting_)
    {
        // Bytes are packed in sending order: messages of 3 bytes each get offsets 0, 3, 6. The new
        // offsets hold for the spare buffer, so the swap has to follow; it also keeps the capacity
        // of both buffers for the next time.
        const auto offset = static_cast<uint32_t>(spareBytes_.size());
        spareBytes_.insert(spareBytes_.end(), waitingBytes_.begin() + message.offset,
                           waitingBytes_.begin() + message.offset + message.length);
        message.offset = offset;
    }
    waitingBytes_.swap(spareBytes_);
}

void MidiDriverJuce::sendLoop()
{
    while (sending_.load(std::memory_order_acquire))
    {
        takePublished();
        const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs();
        size_t sent = 0;
        // The list is sorted by time, so the first message not yet due ends the pass.
        while (sent < waiting_.size() && waiting_[sent].sendMs <= elapsedMs)
        {
            const Waiting& message = waiting_[sent++];
            output_->sendMessageNow(waitingBytes_.data() + message.offset, message.length);
        }
        // Erased only after the loop, which still refers to the entries, and before compacting,
        // which would otherwise keep the bytes of sent messages.
        waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(sent));
        compactWaitingBytes();
        std::this_thread::sleep_for(senderPeriod);
    }
}

void MidiDriverJuce::TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& timeCorrectionMs,
                              int& inputOffsetMs, int& startOffsetMs)
{
    // Which ports are open is known only between Setup and Stop.
    midi_driver::timeSync(outputOpen_, !inputs_.empty(), driverOffsetMs, latencyMs, outputOffsetMs, timeCorrectionMs,
                          inputOffsetMs, startOffsetMs, midiTimeCorrection_);
}

int MidiDriverJuce::Stop()
{
    // Turned off first, so that a message arriving while the ports stop is ignored.
    started_.exchange(false);
    for (const auto& input : inputs_)
        input->stop();
    inputs_.clear();
    sending_.store(false, std::memory_order_release);
    // The sender uses output_ without testing it, so it must have ended before the port is closed.
    // Messages still waiting are discarded unsent. With no thread running the join is skipped, so
    // Stop may be called again.
    if (sender_.joinable())
        sender_.join();
    waiting_.clear();
    waitingBytes_.clear();
    output_.reset();
    outputOpen_ = false;
    return 0;
}
