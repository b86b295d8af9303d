// fuzz-links: modules sdk
// MIDI bytes as they reach the MIDI2 Converter and MPE to MIDI2 modules: the
// first byte chooses each module's mode, the rest is cut into messages (a
// length byte, then that many bytes) given to both as MIDI events. Nothing may
// read past a message or index a table out of range.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/mp_events.h"
#include "fuzz/FuzzStartup.h"
#include "modules/MIDI2Converter.h"
#include "modules/MPEToMIDI2.h"
#include "sdk/fake_host.h"

namespace
{
template <class Module>
struct Fed
{
    Fed()
    {
        host.record = false;
        plugin->setHost(host.face());
        plugin->open();
    }
    ~Fed() { plugin->release(); }
    void feed(int32_t mode, const std::vector<std::vector<uint8_t>>& messages)
    {
        std::vector<vorn::MpEvent> events;
        events.push_back(vorn::MpEvent{0, vorn::MpEventType::GraphStart, -1, 0, 0, 0, nullptr, nullptr});
        vorn::MpEvent modeEvent{0, vorn::MpEventType::PinValue, 2, 4, 0, 0, nullptr, nullptr};
        std::memcpy(&modeEvent.parm3, &mode, sizeof mode);
        events.push_back(modeEvent);
        for (const std::vector<uint8_t>& m : messages)
        {
            vorn::MpEvent e{1, vorn::MpEventType::Midi, 0, static_cast<int32_t>(m.size()), 0, 0, nullptr, nullptr};
            if (m.size() > 8)
                e.extraData = const_cast<uint8_t*>(m.data());
            else if (!m.empty())
                std::memcpy(&e.parm3, m.data(), m.size());
            events.push_back(e);
        }
        for (size_t i = 0; i + 1 < events.size(); ++i)
            events[i].next = &events[i + 1];
        plugin->process(host.blockSize, events.data());
    }

    sdk_test::FakeHost host;
    vorn::IMpPlugin2* plugin = static_cast<vorn::IMpPlugin2*>(new Module);
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t mode = data[0] & 1;
    std::vector<std::vector<uint8_t>> messages;
    for (size_t at = 1; at < size;)
    {
        const size_t length = data[at++];
        const size_t available = length < size - at ? length : size - at;
        messages.emplace_back(data + at, data + at + available);
        at += available;
    }
    Fed<MIDI2Converter> converter;
    converter.feed(mode, messages);
    Fed<MPEToMIDI2> mpe;
    mpe.feed(mode, messages);
    return 0;
}
