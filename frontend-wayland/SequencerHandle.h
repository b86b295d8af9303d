#pragma once

// The ALSA sequencer as the MIDI driver uses it: one open handle, its ports,
// connections, queue and events. The driver reaches the sequencer only
// through this, so its logic can run against a stand-in where the machine has
// no sequencer; the real one is openAlsaSequencer().

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <alsa/asoundlib.h>

/// One port of one client, as the sequencer lists it.
struct SequencerPort
{
    int client = 0;
    int port = 0;
    std::string clientName;
    std::string portName;
    unsigned capability = 0; ///< SND_SEQ_PORT_CAP_* bits
};

/// An open sequencer handle; destroying it closes it. Results are ALSA's: negative on failure.
class SequencerHandle
{
public:
    virtual ~SequencerHandle() = default;

    virtual int clientId() = 0;
    /// Every port of every client, in sequencer order.
    virtual std::vector<SequencerPort> ports() = 0;
    virtual int setClientName(const char* name) = 0;
    virtual int setNonBlocking() = 0;
    /// The new port's number.
    virtual int createSimplePort(const char* name, unsigned capability, unsigned type) = 0;
    /// Subscribes own port `myPort` to the source client:port.
    virtual int connectFrom(int myPort, int client, int port) = 0;
    /// Subscribes the destination client:port to own port `myPort`.
    virtual int connectTo(int myPort, int client, int port) = 0;
    /// The new queue's number.
    virtual int allocNamedQueue(const char* name) = 0;
    virtual int freeQueue(int queue) = 0;
    /// Queues the start command; it goes out with the next drain.
    virtual int startQueue(int queue) = 0;
    /// The descriptors to poll for input; their count.
    virtual int pollDescriptors(pollfd* descriptors, unsigned space) = 0;
    /// The next input event (non-blocking handles give -EAGAIN when none is left).
    virtual int eventInput(snd_seq_event_t** event) = 0;
    virtual int eventOutput(snd_seq_event_t* event) = 0;
    virtual int drainOutput() = 0;
};

/// Opens a handle, or gives null when there is no sequencer.
using SequencerOpener = std::function<std::unique_ptr<SequencerHandle>()>;

/// The sequencer "default", for input and output, blocking; null when it cannot be opened.
std::unique_ptr<SequencerHandle> openAlsaSequencer();
