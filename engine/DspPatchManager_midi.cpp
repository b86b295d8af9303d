// MIDI controllers, host automation and MIDI learn of a parameter set.

#include <algorithm>
#include <cstdint>

#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "registry/HostControls.h"

namespace
{
// Lies outside the 14-bit range 0 to 0x3FFF, so it can't be mistaken for a selected RPN or NRPN
// number.
constexpr uint16_t none = 0xFFFF;
// Controller ids carry their type in the top byte and the number below it: 0x02000040 is type 2,
// control change 64.
constexpr int32_t controlChangeType = 0x02000000;
constexpr int32_t rpnType = 0x03000000;
constexpr int32_t nrpnType = 0x04000000;

// Shifts as unsigned so that an id with its top bit set gives 128 to 255 rather than a negative
// type.
int32_t typeOf(int32_t controllerId) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(controllerId) >> 24);
}

bool isPerVoiceType(int32_t type) noexcept
{
    return type > 17;
}

// Replaces bits 7 to 13 and keeps the low seven, so the two halves of a 14-bit number may arrive
// in either order. With msb 64 and a value of 1 the result is 64 * 128 + 1 = 8193.
uint16_t withMsb(uint16_t value, int32_t msb) noexcept
{
    return static_cast<uint16_t>((value & 0x7F) + msb * 128);
}

uint16_t withLsb(uint16_t value, int32_t lsb) noexcept
{
    return static_cast<uint16_t>((value & 0x3F80) + lsb);
}

// MIDI 2.0 reset leaves volume, pan, bank LSB and the sound and effect controllers alone.
bool keptByMidi2Reset(int32_t controller) noexcept
{
    return controller == 7 || controller == 10 || controller == 32 || (controller >= 70 && controller <= 79) ||
           (controller >= 91 && controller <= 95);
}
} // namespace

// Replaces the parameter's assignment. An id of zero or more becomes the new key, -2 makes the
// parameter wait for the next learnable controller, and other negative ids just remove what was
// there.
void DspPatchManager::vst_setAutomationId(dsp_patch_parameter_base* parameter, int32_t controllerId)
{
    for (auto it = automation_.begin(); it != automation_.end(); ++it)
        if (it->second == parameter)
        {
            automation_.erase(it);
            // The erase invalidates the iterator, so the loop has to end here. One removal is
            // enough, since an old entry is taken out before a new one is added below.
            break;
        }
    if (learning_ == parameter)
        learning_ = nullptr;
    // Polyphonic parameters are stored with the low 16 bits cleared, because those bits carry the
    // voice number in incoming events. vst_Automation masks the id the same way to find them.
    if (controllerId >= 0)
        automation_.emplace(parameter->isPolyphonic() ? (controllerId & ~0xFFFF) : controllerId, parameter);
    else if (controllerId == -2)
        learning_ = parameter;
}

void DspPatchManager::OnMidi(ug_container* container, int64_t timestamp, const uint8_t* message, int32_t size,
                             bool controllersOnly)
{
    if (!message || size < 1)
        return;
    // MIDI 1.0 status bytes start at 0x80, so a high nibble of 0 to 5 marks a Universal MIDI
    // Packet, whose first nibble is its message type.
    const uint8_t first = message[0];
    if (size >= 4 && (first >> 4) <= 5)
    {
        // Type 4 is a MIDI 2.0 channel voice message, which takes 64 bits, hence exactly 8 bytes.
        if (size == 8 && (first >> 4) == 4)
            midi2Packet(container, timestamp, message, controllersOnly);
        return; // other packets carry nothing for parameters
    }
    if ((first & 0xF0) == 0xB0)
    {
        if (size >= 3)
            controlChange(container, timestamp, message[1] & 0x7F, message[2] & 0x7F, controllersOnly);
        return;
    }
    if (first == 0xF0)
        systemExclusive(container, timestamp, message, size, controllersOnly);
}

// Handles one MIDI 1.0 control change. Controllers 98 to 101 just select a parameter number, 6 and
// 38 set the value of the selected one, and the others are passed on as they are.
void DspPatchManager::controlChange(ug_container* container, int64_t timestamp, int32_t controller, int32_t value,
                                    bool controllersOnly)
{
    switch (controller)
    {
    // Selecting an RPN clears the NRPN and the reverse, so at most one is active when data entry
    // arrives. A first half that follows "none" starts from 0, or the bits of 0xFFFF would leak
    // into the other half.
    case 101: rpn_ = withMsb(rpn_ == none ? 0 : rpn_, value); nrpn_ = none; return;
    case 100: rpn_ = withLsb(rpn_ == none ? 0 : rpn_, value); nrpn_ = none; return;
    case 99: nrpn_ = withMsb(nrpn_ == none ? 0 : nrpn_, value); rpn_ = none; return;
    case 98: nrpn_ = withLsb(nrpn_ == none ? 0 : nrpn_, value); rpn_ = none; return;
    default: break;
    }

    if (controller == 6 || controller == 38)
    {
        // Each parameter number has its own stored value, so that a coarse and a fine message
        // combine even after a switch to another number. NRPN 5 uses key 5, RPN 5 uses 0x4005, and
        // data entry with nothing selected uses 0x8000.
        const int32_t key = nrpn_ != none ? (nrpn_ & 0x3FFF) : (rpn_ != none ? 0x4000 + (rpn_ & 0x3FFF) : 0x8000);
        uint16_t& stored = dataEntry_[static_cast<size_t>(key)];
        const uint16_t current = stored;
        // Updated even when controllersOnly holds back the automation, so the next half still
        // builds on the right value. Controller 6 with 64 gives 8192; controller 38 with 1 then
        // makes it 8193, sent as 8193 / 16383. Each half sends a value of its own.
        stored = static_cast<uint16_t>(controller == 6 ? withMsb(current, value) : withLsb(current, value));
        const float normalised = static_cast<float>(stored) / 16383.0f;
        const int32_t id = rpn_ != none ? rpnType + rpn_ : (nrpn_ != none ? nrpnType + nrpn_ : controlChangeType + 6);
        if (!controllersOnly)
            vst_Automation(container, timestamp, id, normalised, true, true);
        return;
    }

    // Seven bits scaled as the top of a 14-bit value: 127 * 128 = 16256 gives exactly 1.0, and 64
    // gives about 0.504.
    const float normalised = std::min(1.0f, static_cast<float>(value * 128) / 16256.0f);
    if (!controllersOnly)
        vst_Automation(container, timestamp, controlChangeType + controller, normalised, true, true);
    // Controller 121 is Reset All Controllers. It is first sent as an ordinary controller, for
    // parameters assigned to it, and then resets the rest.
    if (controller == 121)
        resetControllers(container, timestamp, false, controllersOnly);
}

void DspPatchManager::resetControllers(ug_container* container, int64_t timestamp, bool midi2, bool controllersOnly)
{
    // The stored values are cleared even when no automation is to be sent.
    controllerValues_.fill(0);
    if (controllersOnly)
        return;
    // Stops at 119 because 120 to 127 are channel mode messages, not controllers. This also keeps
    // 121 from being sent a second time.
    for (int32_t controller = midi2 ? 1 : 0; controller <= 119; ++controller)
        if (!midi2 || !keptByMidi2Reset(controller))
            vst_Automation(container, timestamp, controlChangeType + controller, 0.0f, true, true);
}

void DspPatchManager::systemExclusive(ug_container* container, int64_t timestamp, const uint8_t* message, int32_t size,
                                      bool controllersOnly)
{
    // The size test comes first and covers every index read here and below, up to message[15].
    if (size == 20 && message[1] == 0x7F && message[2] == 0 && message[3] == 0x70 && message[4] == 0 &&
        (message[8] >> 4) == 0xB && message[10] == 0xFF)
    {
        if (controllersOnly)
            return;
        // Four bytes, least significant first. The top 12 bits are the controller number and the
        // low 12 the value: FF 0F 10 00 gives 0x00100FFF, which is controller 1 at 4095 / 4095 =
        // 1.0.
        uint32_t word = 0;
        for (int i = 3; i >= 0; --i)
            word = (word << 8) | message[12 + i];
        vst_Automation(container, timestamp, controlChangeType + static_cast<int32_t>(word >> 20),
                       static_cast<float>(word & 0xFFF) / 4095.0f, true, true);
        return;
    }
    if (size < 4)
        return; // too short for a manufacturer id and a data byte
    // A first id byte of 0 announces a three-byte manufacturer id, whose other two bytes are
    // combined: 00 20 33 becomes 0x2033.
    const int32_t manufacturer = message[1] != 0 ? message[1] : (message[2] << 8) | message[3];
    // The value is the third byte from the end. At least 5 bytes are needed for it to lie beyond
    // the id in message[1].
    if (manufacturer == 0x41 && size >= 5)
        vst_Automation(container, timestamp, 0x05000000, static_cast<float>(message[size - 3]) / 127.0f, true, true);
}

void DspPatchManager::midi2Packet(ug_container* container, int64_t timestamp, const uint8_t* packet, bool controllersOnly)
{
    const int32_t opcode = packet[1] >> 4;
    // A registered controller, the MIDI 2.0 form of an RPN; only bank 0, index 0 is taken. The top
    // 14 of its 32 data bits are used, so the range matches that of a MIDI 1.0 RPN. This happens
    // before controllersOnly is looked at.
    if (opcode == 0x2)
    {
        if (packet[2] == 0 && packet[3] == 0)
            vst_Automation(container, timestamp, rpnType,
                           static_cast<float>((packet[4] << 6) | (packet[5] >> 2)) / 16383.0f, true, true);
        return;
    }
    if (opcode != 0xB || controllersOnly)
        return;
    // The upper 24 of the 32 data bits, which is as much as a float holds exactly. 0xFFFFFF scales
    // to 1.0.
    const uint32_t data = (static_cast<uint32_t>(packet[4]) << 16) | (static_cast<uint32_t>(packet[5]) << 8) | packet[6];
    constexpr float scale = 1.0f / 16777215.0f;
    const int32_t controller = packet[2] & 0x7F;
    vst_Automation(container, timestamp, controlChangeType + controller, static_cast<float>(data) * scale, true, true);
    if (controller == 121)
        resetControllers(container, timestamp, true, false);
}

// Hands a value to the parameters assigned to the controller: polyphonic ones by type and voice,
// the others by the exact id.
void DspPatchManager::vst_Automation(ug_container* container, int64_t timestamp, int32_t controllerId,
                                     float normalised, bool driveHostControls, bool driveParameters)
{
    const int32_t type = typeOf(controllerId);
    // Learning comes before the lookups, so if setAutomation changes automation_, no iterator is
    // in use yet.
    if (learning_ && (type == 2 || type == 3 || type == 4 || type == 6 || type == 7))
        learning_->setAutomation(controllerId, true);

    const int32_t handle = container ? container->handle : -1;
    int32_t slot = 0;
    if (isPerVoiceType(type))
    {
        // The low seven bits choose the voice. Id 0x1200003C is type 18, voice 60, and finds the
        // parameters stored under 0x12000000 that belong to the same container.
        slot = controllerId & 0x7F;
        const auto range = automation_.equal_range(controllerId & ~0xFFFF);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->isPolyphonic() && it->second->ModuleHandle() == handle)
                it->second->vst_automate(timestamp, slot, normalised, 1);
    }

    const bool pedalOrBend = controllerId == 0x06000000 || controllerId == 0x02000040 || controllerId == 0x02000045;
    const auto range = automation_.equal_range(controllerId);
    for (auto it = range.first; it != range.second; ++it)
    {
        dsp_patch_parameter_base* parameter = it->second;
        // Served by the loop above when the type is per voice; otherwise polyphonic parameters
        // take no value from here.
        if (parameter->isPolyphonic())
            continue;
        const int32_t hostControl = parameter->HostControl();
        // A host control that belongs to a container follows only events for that container,
        // unless its module handle is -1.
        if (hostControl >= 0 && AttachesToParentContainer(static_cast<HostControls>(hostControl)) &&
            parameter->ModuleHandle() != -1 && parameter->ModuleHandle() != handle)
            continue;
        // For these three ids the caller chooses which group is driven: host controls, ordinary
        // parameters or both. For other ids the two flags are not consulted.
        if (pedalOrBend && !(hostControl < 0 ? driveParameters : driveHostControls))
            continue;
        parameter->vst_automate(timestamp, slot, normalised, 1);
    }
}

void DspPatchManager::vst_Automation2(int64_t timestamp, int32_t controllerId, const void* data, int32_t size)
{
    // Null data is accepted together with size 0, which passes on an empty value.
    if (size < 0 || (size > 0 && !data))
        return;
    const auto range = automation_.equal_range(controllerId);
    for (auto it = range.first; it != range.second; ++it)
        it->second->vst_automate2(timestamp, 0, RawView(data, static_cast<size_t>(size)), 1);
}
