/*
 * Holds a parameter's raw values in slots, one per voice or a single one, and spreads each change
 * to pins, voice list, shell, editor and MIDI output. Initialize prepares the metadata and the
 * slots before values can flow. Changes come from automation through vst_automate2, from editor
 * records through OnUiMsg or from a module's output pin through UpdateOutputParameter, and are
 * stored with SetValueRaw2 before they are passed on. Value reports to the editor are deferred:
 * UpdateUI marks a slot dirty and asks the shell for a turn, then queryQueMessageLength sizes the
 * record and getQueMessage writes it and clears the marks. Patch 0 is the only patch that the
 * accessors accept.
 */
#include "engine/dsp_patch_parameter_base.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <tinyxml.h>

#include "engine/DspPatchXml.h"
#include "engine/HostControlRouting.h"
#include "engine/IDspPatchManager.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/MvAudioMaster.h"
#include "engine/MessageIds.h"
#include "engine/UPlug.h"
#include "engine/VoiceList.h"
#include "engine/ug_container.h"
#include "foundation/EPlugDataType.h"
#include "foundation/MpBlob.h"
#include "foundation/conversion.h"
#include "foundation/lock_free_fifo.h"
#include "foundation/my_streams.h"
#include "engine/QueuePayload.h"
#include "registry/HostControls.h"
#include "registry/RawConversions.h"

namespace
{
// The result selects how the class's text is parsed and printed, and -1 doubles as the sign of an
// unknown id that isParameterClass tests for.
int32_t storedDatatypeOf(int32_t classId) noexcept
{
    switch (classId)
    {
    case 19: return DT_STRING_UTF8;
    case 20: return DT_TEXT;
    case 21: return DT_INT; // enum values are kept as int32
    case 22: return DT_FLOAT;
    case 23: return DT_BOOL;
    case 24: return DT_INT;
    case 28: return DT_BLOB;
    case 30: return DT_TEXT;
    default: return -1;
    }
}

// Host controls fixed when the graph is built: a change needs a rebuild.
bool needsRestart(int32_t hostControl) noexcept
{
    return (hostControl >= 21 && hostControl <= 24) || hostControl == 49 || hostControl == 50;
}
} // namespace

dsp_patch_parameter_base::dsp_patch_parameter_base(int32_t classId) : classId_(classId) {}

dsp_patch_parameter_base::~dsp_patch_parameter_base() = default;

bool dsp_patch_parameter_base::isParameterClass(int32_t classId) noexcept
{
    return storedDatatypeOf(classId) >= 0;
}

int32_t dsp_patch_parameter_base::storedDatatype() const noexcept
{
    return storedDatatypeOf(classId_);
}

IMvShellDsp* dsp_patch_parameter_base::shell() const noexcept
{
    // A shell set directly wins. Otherwise any link from patch manager to container to audio
    // master may still be null, so callers must accept a null result.
    if (shell_)
        return shell_;
    ug_container* container = patchManager_ ? patchManager_->Container() : nullptr;
    IMvAudioMaster* master = container ? container->AudioMaster() : nullptr;
    return master ? master->getShell() : nullptr;
}

void dsp_patch_parameter_base::Initialize(TiXmlElement* element)
{
    const dsp_patch::ParameterElement read = dsp_patch::readParameter(element);
    // An attribute that is absent leaves these fields at their present value, unlike the plain
    // assignments further down, which take whatever the reader delivers.
    moduleHandle_ = read.moduleHandle.value_or(moduleHandle_);
    moduleParamId_ = read.moduleParamId.value_or(moduleParamId_);
    hostIndex_ = read.hostIndex.value_or(hostIndex_);
    persistant_ = read.persistant.value_or(persistant_);
    ignoreProgramChange_ = read.ignoreProgramChange.value_or(ignoreProgramChange_);
    if (read.rangeMinimum)
        setMetadataRangeMinimum(*read.rangeMinimum);
    if (read.rangeMaximum)
        setMetadataRangeMaximum(*read.rangeMaximum);
    if (read.metaData)
        setMetadataTextMetadata(Utf8ToWstring(*read.metaData));
    handle = read.handle;
    perVoice_ = read.isPolyphonic;
    gate_ = read.isPolyphonicGate;
    sdk2BackwardCompatibility_ = read.sdk2BackwardCompatibility;
    hostControl_ = read.hostControl;
    // Going through setAutomation also tells the patch manager, if one is set, which controller
    // drives the parameter; the editor is not notified.
    setAutomation(read.midi, false);
    sysexText_ = Utf8ToWstring(read.midiSysex);

    // The slots must exist before any value is stored, because SetValueRaw2 refuses a slot outside
    // the storage.
    createPatchMemory(read.voiceCount);
    // Slots the element leaves out start from the type's empty default.
    InitializePatchMemory(std::wstring{});
    // These run after the defaults so that they replace them. Values for slots past the voice
    // count are dropped by the range check in SetValueFromXml.
    for (size_t slot = 0; slot < read.slotValues.size(); ++slot)
        if (read.slotValues[slot])
            SetValueFromXml(*read.slotValues[slot], static_cast<int32_t>(slot), 0);
}

void dsp_patch_parameter_base::createPatchMemory(int32_t count)
{
    // INT32_MAX lies above any 7-bit or 14-bit MIDI value, so an entry cannot match a value that
    // was really sent.
    lastMidiOutput_.fill(INT32_MAX);
    slots_.clear();
    // A negative count reserves nothing and creates no slots, and every later access to a value is
    // then refused.
    slots_.reserve(static_cast<size_t>(std::max(count, 0)));
    // A record of one value per slot is read without allocating.
    scratchEntries_.reserve(static_cast<size_t>(std::max(count, 1)));
    // For 128 float slots this reserves 512 bytes, enough for one value per slot in a record.
    if (!typeIsVariableSize())
        scratchBytes_.reserve(static_cast<size_t>(std::max(count, 1) * std::max(typeSize(), 0)));
    for (int32_t slot = 0; slot < count; ++slot)
    {
        // Each slot owns a storage object with a single patch, which is why the storage calls in
        // this class pass patch index 0.
        if (typeIsVariableSize())
            slots_.push_back(std::make_unique<PatchStorageVariableSize>(1));
        else
            slots_.push_back(std::make_unique<PatchStorageFixedSize>(1, typeSize()));
    }
}

bool dsp_patch_parameter_base::SetValueFromXml(const std::string& text, int32_t slot, int32_t patch)
{
    if (patch != 0 || slot < 0 || slot >= slotCount())
        return false;
    const std::string raw = ParseToRaw(storedDatatype(), std::string_view(text));
    return SetValueRaw2(RawView(raw), 0, slot);
}

std::string dsp_patch_parameter_base::GetValueAsXml(int32_t slot) const
{
    const RawView value = GetValueRaw2(0, slot);
    return RawToUtf8B(storedDatatype(), value.data(), value.size());
}

RawView dsp_patch_parameter_base::GetValueRaw2(int32_t patch, int32_t slot) const noexcept
{
    // A bad index gives an empty view instead of an error, so readers compare the size before they
    // copy bytes out.
    if (patch != 0 || slot < 0 || slot >= slotCount())
        return {};
    return slots_[static_cast<size_t>(slot)]->GetValueRaw(0);
}

bool dsp_patch_parameter_base::SetValueRaw2(RawView value, int32_t patch, int32_t slot) noexcept
{
    if (patch != 0 || slot < 0 || slot >= slotCount())
        return false;
    // The storage's own answer is passed back, and vst_automate2 and OnUiMsg rely on it to tell a
    // real change from a repeated value.
    return slots_[static_cast<size_t>(slot)]->SetValue(value, 0);
}

bool dsp_patch_parameter_base::SerialiseValue(vorn::hosting::my_input_stream& stream, int32_t slot, int32_t patch) noexcept
{
    if (patch != 0 || slot < 0 || slot >= slotCount())
    {
        // Read past the value so that what follows it still lines up.
        PatchStorageVariableSize discard(0);
        PatchStorageFixedSize discardFixed(0, typeSize());
        if (typeIsVariableSize())
            discard.SetValue(stream, 0);
        else
            for (int32_t i = 0; i < typeSize(); ++i)
            {
                uint8_t byte;
                stream >> byte;
            }
        return false;
    }
    return slots_[static_cast<size_t>(slot)]->SetValue(stream, 0);
}

bool dsp_patch_parameter_base::readValue(vorn::hosting::my_input_stream& stream) noexcept
{
    if (typeIsVariableSize())
    {
        // The value is read into scratchValue_ first, so scratchBytes_ grows only by complete
        // values. The catch turns a failed allocation into a refused record, since an exception
        // may not leave a noexcept method.
        if (!ReadCountedBytes(stream, scratchValue_))
            return false;
        try
        {
            scratchBytes_.append(scratchValue_);
        }
        catch (...)
        {
            return false;
        }
        return true;
    }
    // The fixed-size types are int32, float and bool, so 16 bytes are ample; the clamp keeps the
    // read inside the buffer whatever typeSize returns.
    uint8_t bytes[16] = {};
    const auto size = static_cast<uint32_t>(std::clamp<int32_t>(typeSize(), 0, static_cast<int32_t>(sizeof bytes)));
    stream.Read(bytes, size);
    if (stream.failed())
        return false;
    // Reserved for every slot when the storage was made.
    scratchBytes_.append(reinterpret_cast<const char*>(bytes), size);
    return true;
}

bool dsp_patch_parameter_base::readValueRecord(vorn::hosting::my_input_stream& stream) noexcept
{
    scratchEntries_.clear();
    scratchBytes_.clear();
    try
    {
        if (!perVoice_)
        {
            // A parameter that is not per-voice receives one bare value, with no slot number
            // before it and no terminator after it.
            if (!readValue(stream))
                return false;
            scratchEntries_.push_back({0, 0, scratchBytes_.size()});
            return true;
        }
        // A per-voice record is a run of slot and value pairs closed by slot -1. Floats for slots
        // 3 and 5 give the entries {3, 0, 4} and {5, 4, 4}. If the stream ends before the -1, the
        // whole record is refused.
        for (;;)
        {
            int32_t slot = -1;
            stream >> slot;
            if (stream.failed())
                return false;
            if (slot == -1)
                return true;
            // Entries keep an offset and not a pointer, because scratchBytes_ may move its buffer
            // as later values are appended.
            const size_t offset = scratchBytes_.size();
            if (!readValue(stream))
                return false;
            scratchEntries_.push_back({slot, offset, scratchBytes_.size() - offset});
        }
    }
    catch (...)
    {
        return false;
    }
}

void dsp_patch_parameter_base::SerialiseValue(vorn::hosting::my_output_stream& stream, int32_t slot, int32_t patch) const
{
    const RawView value = GetValueRaw2(patch, slot);
    // An empty variable value still writes its length of 0, so the reader stays in step with what
    // follows.
    if (typeIsVariableSize())
        stream << static_cast<int32_t>(value.size());
    if (!value.empty())
        stream.Write(value.data(), static_cast<uint32_t>(value.size()));
}

bool dsp_patch_parameter_base::isSlotDirty(int32_t slot) const noexcept
{
    return slot >= 0 && slot < slotCount() && slots_[static_cast<size_t>(slot)]->isDirty(0);
}

void dsp_patch_parameter_base::ConnectPin2(UPlug* pin)
{
    // The pointer is kept without ownership, so the pin must stay alive for as long as the
    // parameter sends to it.
    if (pin && pin->Direction == DR_OUT)
        pins_.push_back(pin);
}

bool dsp_patch_parameter_base::CopyPlugValue(int32_t slot, UPlug* pin) noexcept
{
    if (!pin || !pin->valueVariable)
        return false;
    switch (pin->DataType)
    {
    case DT_ENUM:
    {
        // The pin holds an enum in 16 bits but the slot stores int32, so the value is widened
        // first; this also keeps the sign of a negative value.
        const int32_t value = *pin->Value<int16_t>();
        return SetValueRaw2(RawView(&value, sizeof value), 0, slot);
    }
    case DT_INT:
    case DT_FLOAT:
        return SetValueRaw2(RawView(pin->valueVariable, 4), 0, slot);
    case DT_BOOL:
        return SetValueRaw2(RawView(pin->valueVariable, 1), 0, slot);
    case DT_TEXT:
    {
        const std::wstring& text = *pin->Value<std::wstring>();
        // The raw form counts bytes without a terminator: three characters make 6 bytes where
        // wchar_t has 2.
        return SetValueRaw2(RawView(text.data(), text.size() * sizeof(wchar_t)), 0, slot);
    }
    case DT_STRING_UTF8:
    {
        const std::string& text = *pin->Value<std::string>();
        return SetValueRaw2(RawView(text.data(), text.size()), 0, slot);
    }
    case DT_BLOB:
    {
        const MpBlob& blob = *pin->Value<MpBlob>();
        return SetValueRaw2(RawView(blob.getData(), static_cast<size_t>(blob.getSize())), 0, slot);
    }
    default:
        return false;
    }
}

void dsp_patch_parameter_base::vst_automate2(int64_t timestamp, int32_t slot, RawView value, int32_t flags) noexcept
{
    // A parameter that is not per-voice maps any slot to 0, so callers may pass a voice number
    // regardless.
    const int32_t target = slotOf(slot);
    if (!SetValueRaw2(value, 0, target))
        return;
    // With both bits clear the pins still get the value but the editor is not told. Unlike a
    // change from the editor, this path sends no MIDI out.
    if ((flags & 3) != 0)
        UpdateUI(false, target);
    OnValueChanged(target, timestamp, false);
}

void dsp_patch_parameter_base::OnValueChangedFromGUI(int32_t slot, bool initial) noexcept
{
    outputMidiAutomation(slot);
    OnValueChanged(slot, -1, initial);
}

void dsp_patch_parameter_base::OnValueChanged(int32_t slot, int64_t timestamp, bool initial) noexcept
{
    ug_container* container = patchManager_ ? patchManager_->Container() : nullptr;
    // A negative time is replaced by the start of the next block, or by 0 when no audio master can
    // be reached.
    if (timestamp < 0)
    {
        IMvAudioMaster* master = container ? container->AudioMaster() : nullptr;
        timestamp = master ? master->NextGlobalStartClock() : 0;
    }

    if (!perVoice_)
        SendValuePt2(timestamp, 0, -1, initial);
    else if (voiceList_)
    {
        // A gate above 0 becomes a note-on and ends the method, leaving the voice list to allocate
        // a voice. A gate of 0 or less becomes a note-off and then continues, so the pins of the
        // voice still receive the value.
        if (gate_)
        {
            // The voice list's container may run on an oversampled clock, so the note gets a
            // converted time. The original timestamp stays as it is, because SendValuePt2 converts
            // it for each pin.
            int64_t voiceTime = timestamp;
            if (container)
                voiceTime = container->CalculateOversampledTimestamp(voiceList_, timestamp);
            float gate = 0.0f;
            const RawView value = GetValueRaw2(0, slot);
            if (value.size() >= sizeof gate)
                std::memcpy(&gate, value.data(), sizeof gate);
            if (gate > 0.0f)
            {
                voiceList_->VoiceAllocationNoteOn(voiceTime, slot, -1);
                return;
            }
            voiceList_->VoiceAllocationNoteOff(voiceTime, slot);
        }
        // With no voice for the slot, -2 keeps the pins silent while SendValuePt2 still informs
        // the voice list and the shell where they apply.
        Voice* voice = voiceList_->GetVoice(slot);
        SendValuePt2(timestamp, slot, voice ? voice->voiceNumber : -2, initial);
    }

    if (hostControl_ == HC_MPE_MODE)
    {
        // The mode is set on the outermost audio master, so a change inside a nested container
        // reaches the top. The size check below keeps the copy from reading past a short value.
        const RawView value = GetValueRaw2(0, perVoice_ ? slot : 0);
        ug_container* owner = patchManager_ ? patchManager_->Container() : nullptr;
        MvAudioMaster* outermost = owner ? MvAudioMaster::outermostOf(owner->AudioMaster()) : nullptr;
        if (outermost && value.size() >= sizeof(int32_t))
        {
            int32_t mode = 0;
            std::memcpy(&mode, value.data(), sizeof mode);
            outermost->setMpeMode(mode);
        }
    }

    // Without the test of initial, sending the start-up values would itself ask for a restart.
    if (!initial && needsRestart(hostControl_))
        if (IMvShellDsp* host = shell())
            host->DoAsyncRestart();
}

void dsp_patch_parameter_base::SendValuePt2(int64_t timestamp, int32_t slot, int32_t voice, bool initial) noexcept
{
    const RawView value = GetValueRaw2(0, slot);
    // The voice list gets a bare pointer with no length, so a value shorter than four bytes is
    // held back. Both negative voice codes are passed as voice 0.
    if (hostControl_ >= 0 && voiceList_ && AffectsVoiceAllocation(static_cast<HostControls>(hostControl_)) && value.size() >= 4)
        voiceList_->OnVoiceControlChanged(hostControl_, voice < 0 ? 0 : voice, value.data());

    ug_container* container = patchManager_ ? patchManager_->Container() : nullptr;
    if (voice != -2) // -2: a per-voice slot whose note plays nowhere
    {
        for (UPlug* pin : pins_)
        {
            // The time starts again from the timestamp for each pin, since pins can sit in
            // containers with different oversampling and one conversion must not build on another.
            int64_t time = timestamp;
            ug_container* target = pin->UG() ? pin->UG()->ParentContainer() : nullptr;
            if (container && target)
                time = container->CalculateOversampledTimestamp(target, timestamp);
            // A pin with this flag gets later changes one block late: with a block size of 64,
            // time 1000 becomes 1064. Initial values are not delayed.
            if ((pin->flags & PF::MOVED_TO_SECONDARY) && !initial && pin->UG() && pin->UG()->AudioMaster())
                time += pin->UG()->AudioMaster()->BlockSize();
            if (voice >= 0)
                pin->TransmitPolyphonic(time, voice, static_cast<int>(value.size()), value.data());
            else
                pin->Transmit(time, static_cast<int>(value.size()), value.data());
        }
    }
    // The shell is told even when the voice was -2 and no pin was served, but not about initial
    // values.
    if (!initial)
        if (IMvShellDsp* host = shell())
            host->onSetParameter(handle, 0, value, slot);
}

void dsp_patch_parameter_base::UpdateUI(bool fromGui, int32_t slot) noexcept
{
    if (engineOnly_ || slot < 0 || slot >= slotCount())
        return;
    // The flag is only raised here; a later change from the editor does not lower it, and
    // getQueMessage clears it once no dirty slot is left over.
    if (!fromGui)
        changedInEngine_ = true;
    // The mark is set before the request so that the report finds the slot. Several changes before
    // the report share one entry, which carries the latest value.
    slots_[static_cast<size_t>(slot)]->setDirty(0, true);
    if (IMvShellDsp* host = shell())
        host->RequestQue(this, sdk2BackwardCompatibility_);
}

void dsp_patch_parameter_base::UpdateOutputParameter(int32_t slot, UPlug* pin) noexcept
{
    const int32_t target = slotOf(slot);
    // The result is not tested, so a pin that repeats its value is still reported to the editor,
    // the MIDI output and the shell. The driven pins are not served here, because OnValueChanged
    // is not called.
    CopyPlugValue(target, pin);
    UpdateUI(false, target);
    outputMidiAutomation(target);
    if (IMvShellDsp* host = shell())
        host->onSetParameter(handle, 0, GetValueRaw2(0, target), target);
}

void dsp_patch_parameter_base::outputMidiAutomation(int32_t slot) noexcept
{
    // Variable-size types have no normalised value to send.
    if (typeIsVariableSize() || slot < 0 || slot >= slotCount())
        return;
    ug_container* container = patchManager_ ? patchManager_->Container() : nullptr;
    auto* output = container ? dynamic_cast<IAutomationMidiOutput*>(container->automatorOutput()) : nullptr;
    if (!output)
        return;
    // A per-voice slot beyond the cache has no last value: it shares the last entry.
    const int32_t voice = perVoice_ ? slot : (controllerId_ & 0x7F);
    // Slot 200 therefore uses entry 127, and a parameter that is not per-voice uses entry 0.
    int32_t* lastSent = &lastMidiOutput_[static_cast<size_t>(std::min(perVoice_ ? slot : 0, 127))];
    output->SendAutomation2(GetValueNormalised(perVoice_ ? slot : 0), voice, controllerId_, sysexText_.c_str(),
                            lastSent);
}

void dsp_patch_parameter_base::setAutomation(int32_t controllerId, bool notify) noexcept
{
    controllerId_ = controllerId;
    if (patchManager_)
        patchManager_->vst_setAutomationId(this, controllerId);
    if (!notify)
        return;
    IMvShellDsp* host = shell();
    vorn::hosting::IWriteableQue* queue = host ? host->MessageQueToGui() : nullptr;
    // Four int32 fields: the handle, the message id, the payload length of 4 and the controller
    // id.
    constexpr int32_t recordLength = 16;
    if (!queue || queue->freeSpace() < recordLength)
        return; // the editor misses the learn result rather than a half record
    vorn::hosting::my_msg_que_output_stream stream(*queue);
    stream << handle << engine_messages::midiLearn << int32_t{4} << controllerId;
    stream.Send();
}

void dsp_patch_parameter_base::OnUiMsg(int32_t messageId, vorn::hosting::my_input_stream& payload)
{
    namespace ids = engine_messages;
    if (messageId == ids::parameterChange)
    {
        // A record cut short changes nothing: no slot takes a value the editor did not finish.
        if (!readValueRecord(payload))
            return;
        // If a record holds slots 0, 1 and 2 and only slot 1 differs, slots 1 and 2 are sent on
        // and slot 0 is not.
        bool changed = false;
        for (const ScratchEntry& entry : scratchEntries_)
        {
            // A slot outside the storage is passed over, and the other entries of the record still
            // apply.
            if (entry.slot < 0 || entry.slot >= slotCount())
                continue;
            const bool stored = SetValueRaw2(RawView(scratchBytes_.data() + entry.offset, entry.size), 0, entry.slot);
            // Once one slot changed, the later ones are sent as well.
            changed = changed || stored;
            if (changed)
                OnValueChangedFromGUI(entry.slot, false);
        }
        return;
    }
    if (messageId == ids::controllerId)
    {
        int32_t id = -1;
        payload >> id;
        // The id came from the editor, so it is not sent back there.
        if (!payload.failed())
            setAutomation(id, false);
        return;
    }
    if (messageId == ids::controllerSysex)
    {
        // The swap happens only after a complete read, so a text cut short leaves the present one
        // in place.
        if (ReadCountedText(payload, scratchText_))
            sysexText_.swap(scratchText_);
        return;
    }
    if (messageId == ids::grab)
    {
        uint8_t grabbed = 0;
        payload >> grabbed;
        if (!payload.failed())
            grabbed_ = grabbed != 0;
        return;
    }
    if (messageId == ids::metadata)
        SerialiseMetaData(payload);
}

int32_t dsp_patch_parameter_base::queryQueMessageLength(int32_t /*available*/)
{
    // The length covers the payload only, not the handle, message id and length field before it.
    // Two dirty float slots need 5 + 2 * (4 + 4) = 21 bytes; one dirty text of 6 bytes needs 5 + 6
    // + 4 + 4 = 19.
    int32_t length = 5; // flag byte and terminator
    for (int32_t slot = 0; slot < slotCount(); ++slot)
        if (isSlotDirty(slot))
            length += static_cast<int32_t>(GetValueRaw2(0, slot).size()) + 4 + (typeIsVariableSize() ? 4 : 0);
    return length;
}

void dsp_patch_parameter_base::getQueMessage(vorn::hosting::my_output_stream& stream, int32_t length)
{
    auto entryBytes = [&](int32_t slot) {
        return static_cast<int32_t>(GetValueRaw2(0, slot).size()) + 4 + (typeIsVariableSize() ? 4 : 0);
    };
    // The slots that fit: the record declares exactly the bytes it carries.
    int32_t fits = 5;
    int32_t end = 0;
    for (; end < slotCount(); ++end)
    {
        if (!isSlotDirty(end))
            continue;
        // The search stops at the first entry that does not fit, so the record holds every dirty
        // slot below end. With room for 21 bytes and three dirty floats, two go out and the third
        // waits.
        if (fits + entryBytes(end) > length)
            break;
        fits += entryBytes(end);
    }
    // The length precedes the body in the stream, which is why the loop above has to settle it
    // before anything is written.
    stream << handle << engine_messages::parameterChange << fits;
    // The byte is 1 when the pending changes all came from the editor and 0 when the engine made
    // at least one.
    stream << static_cast<uint8_t>(changedInEngine_ ? 0 : 1);
    for (int32_t slot = 0; slot < end; ++slot)
    {
        if (!isSlotDirty(slot))
            continue;
        stream << slot;
        SerialiseValue(stream, slot, 0);
        // The mark is cleared only for a slot just written, so the slots left over stay dirty for
        // the next record.
        slots_[static_cast<size_t>(slot)]->setDirty(0, false);
    }
    stream << int32_t{-1};
    // Returning early leaves changedInEngine_ as it is, so the record with the remaining slots
    // carries the same origin.
    if (end < slotCount())
    {
        // The rest goes out in a later report.
        if (IMvShellDsp* host = shell())
            host->RequestQue(this, false);
        return;
    }
    changedInEngine_ = false;
}
