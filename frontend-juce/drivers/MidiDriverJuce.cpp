#include "frontend-juce/drivers/MidiDriverJuce.h"

#include "engine/IO_base.h"
#include "engine/MidiDriverTiming.h"

namespace
{
const std::string inputPrefix = "VX:MIDIIN:";
const std::string outputPrefix = "VX:MIDIOUT:";

// Each stored event is its bytes plus a position and a length.
constexpr size_t bufferBytes =
    PendingMidiStore::defaultBytes + PendingMidiStore::defaultMessages * (sizeof(int32_t) + sizeof(uint16_t));

std::wstring wide(const juce::String& text)
{
    return text.toWideCharPointer();
}
} // namespace

MidiDriverJuce::MidiDriverJuce(std::unique_ptr<MidiPorts> ports) : ports_(std::move(ports)) {}

MidiDriverJuce::~MidiDriverJuce()
{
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

    outputOpen_ = output_ != nullptr;
    if (outputOpen_)
    {
        pending_.reserve();
        outgoing_.ensureSize(bufferBytes);
        output_->startBackgroundThread();
    }
    return 0;
}

void MidiDriverJuce::StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs)
{
    startMs_.store(juce::Time::getMillisecondCounterHiRes(), std::memory_order_release);
    startOffsetMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - audioStart).count());
    for (const auto& input : inputs_)
        input->start();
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
    if (outputOpen_)
        pending_.add(timeMs, bytes, size);
}

void MidiDriverJuce::PlayBuffer(unsigned int /*nowMs*/)
{
    if (outputOpen_ && !pending_.empty())
    {
        outgoing_.clear();
        pending_.forEach([this](int timeMs, const unsigned char* bytes, int length) {
            outgoing_.addEvent(bytes, length, midi_driver::sendTimeMs(midiTimeCorrection_, timeMs));
        });
        // One position is one millisecond after the start.
        output_->sendBlockOfMessages(outgoing_, startMs(), 1000.0);
    }
    pending_.clear();
}

void MidiDriverJuce::TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& timeCorrectionMs,
                              int& inputOffsetMs, int& startOffsetMs)
{
    midi_driver::timeSync(outputOpen_, !inputs_.empty(), driverOffsetMs, latencyMs, outputOffsetMs, timeCorrectionMs,
                          inputOffsetMs, startOffsetMs, midiTimeCorrection_);
}

int MidiDriverJuce::Stop()
{
    started_.exchange(false);
    for (const auto& input : inputs_)
        input->stop();
    inputs_.clear();
    if (output_)
    {
        output_->clearAllPendingMessages();
        output_->stopBackgroundThread();
        output_.reset();
    }
    outputOpen_ = false;
    pending_.clear();
    return 0;
}
