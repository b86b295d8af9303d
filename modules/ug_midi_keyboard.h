#pragma once

// "KeyBoard": the engine half of the panel keyboard. The notes played on the
// panel arrive as module messages and leave as MIDI on its channel.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

class ug_midi_keyboard : public ug_base
{
public:
    enum Pin : int
    {
        PN_CHANNEL = 0,
        PN_MIDI_OUT,
    };
    /// Messages waiting for the next block; more are dropped until it has run.
    static constexpr int queueCapacity = 64;
    /// Most bytes a record may carry.
    static constexpr int32_t maxRecordBytes = 4096;

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sleeps until the panel plays. // [render-host thread]
    void Open() override;
    /// Queues the note of an "sdk" record; a malformed record is dropped whole. // [audio thread]
    void OnUiNotify2(int32_t msgId, vorn::hosting::my_input_stream& payload) override;
    /// Sends the queued messages, oldest first, then sleeps. // [audio thread]
    void sub_process(int start, int count) noexcept;

    std::array<uint32_t, queueCapacity> queue{};
    int32_t queued = 0;
    int16_t channel = 0;
};
