/*
 * Wraps one ALSA sequencer client in the SequencerHandle interface. openAlsaSequencer opens the
 * client and hands it to an AlsaSequencerHandle, which closes it when destroyed. Apart from ports,
 * which walks the system's clients, the methods forward to one ALSA call each and return its
 * result unchanged, negative error codes included. Queue starts and outgoing events are buffered
 * in the client until drainOutput is called.
 */
#include "frontend-wayland/SequencerHandle.h"

namespace
{
class AlsaSequencerHandle final : public SequencerHandle
{
public:
    explicit AlsaSequencerHandle(snd_seq_t* seq) : seq_(seq) {}
    ~AlsaSequencerHandle() override { snd_seq_close(seq_); }
    // A copy would close the same client twice.
    AlsaSequencerHandle(const AlsaSequencerHandle&) = delete;
    AlsaSequencerHandle& operator=(const AlsaSequencerHandle&) = delete;

    int clientId() override { return snd_seq_client_id(seq_); }

    std::vector<SequencerPort> ports() override
    {
        std::vector<SequencerPort> list;
        snd_seq_client_info_t* clientInfo = nullptr;
        snd_seq_port_info_t* portInfo = nullptr;
        // Failed allocations give an empty list, the same as a system without ports.
        if (snd_seq_client_info_malloc(&clientInfo) < 0)
            return list;
        if (snd_seq_port_info_malloc(&portInfo) < 0)
        {
            snd_seq_client_info_free(clientInfo);
            return list;
        }
        // The queries look for the next number above the one set, so -1 begins before client 0; a
        // negative result ends the walk.
        snd_seq_client_info_set_client(clientInfo, -1);
        while (snd_seq_query_next_client(seq_, clientInfo) >= 0)
        {
            const int client = snd_seq_client_info_get_client(clientInfo);
            snd_seq_port_info_set_client(portInfo, client);
            // Reset for each client, or the search would go on from the last port number of the
            // client before. No client is filtered out, this one included.
            snd_seq_port_info_set_port(portInfo, -1);
            while (snd_seq_query_next_port(seq_, portInfo) >= 0)
            {
                SequencerPort port;
                port.client = client;
                port.port = snd_seq_port_info_get_port(portInfo);
                port.clientName = snd_seq_client_info_get_name(clientInfo);
                port.portName = snd_seq_port_info_get_name(portInfo);
                port.capability = snd_seq_port_info_get_capability(portInfo);
                list.push_back(std::move(port));
            }
        }
        snd_seq_port_info_free(portInfo);
        snd_seq_client_info_free(clientInfo);
        return list;
    }

    int setClientName(const char* name) override { return snd_seq_set_client_name(seq_, name); }
    int setNonBlocking() override { return snd_seq_nonblock(seq_, 1); }
    int createSimplePort(const char* name, unsigned capability, unsigned type) override
    {
        return snd_seq_create_simple_port(seq_, name, capability, type);
    }
    int connectFrom(int myPort, int client, int port) override
    {
        return snd_seq_connect_from(seq_, myPort, client, port);
    }
    int connectTo(int myPort, int client, int port) override { return snd_seq_connect_to(seq_, myPort, client, port); }
    int allocNamedQueue(const char* name) override { return snd_seq_alloc_named_queue(seq_, name); }
    int freeQueue(int queue) override { return snd_seq_free_queue(seq_, queue); }
    // ALSA only buffers the start event here; the queue starts once drainOutput has sent it.
    int startQueue(int queue) override { return snd_seq_control_queue(seq_, queue, SND_SEQ_EVENT_START, 0, nullptr); }
    int pollDescriptors(pollfd* descriptors, unsigned space) override
    {
        // Asks for input readiness only; room for output does not wake the poll.
        return snd_seq_poll_descriptors(seq_, descriptors, space, POLLIN);
    }
    // The event belongs to ALSA's input buffer and is not the caller's to free.
    int eventInput(snd_seq_event_t** event) override { return snd_seq_event_input(seq_, event); }
    int eventOutput(snd_seq_event_t* event) override { return snd_seq_event_output(seq_, event); }
    int drainOutput() override { return snd_seq_drain_output(seq_); }

private:
    snd_seq_t* seq_;
};
} // namespace

std::unique_ptr<SequencerHandle> openAlsaSequencer()
{
    // Opened in blocking mode for both directions; setNonBlocking changes the mode later.
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0 || !seq)
        return nullptr;
    return std::make_unique<AlsaSequencerHandle>(seq);
}
