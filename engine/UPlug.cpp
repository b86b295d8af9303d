/*
 * Gives pins their storage, wires them to each other and carries changes from outputs to connected
 * inputs. CreateBuffer chooses storage by datatype and sets OWNS_STORAGE when it allocates, which
 * is what DestroyBuffer goes by when freeing. Non-audio values travel as bytes through Transmit or
 * TransmitPolyphonic; audio inputs share the output's sample buffer, and TransmitState only
 * announces how its contents behave. SetDefault finds or creates the output that feeds a pin
 * before the run, and SetDefault2 later walks to that output, rewrites its value and sends it on.
 */
#include "engine/UPlug.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <new>

#include "engine/IMvAudioMaster.h"
#include "engine/IPinBufferRegistry.h"
#include "engine/PayloadPool.h"
#include "engine/PinDefaultSlots.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "foundation/MpBlob.h"
#include "foundation/c_locale.h"
#include "foundation/conversion.h"
#include "foundation/conversion_in_place.h"
#include "registry/InterfaceObject.h"
#include "registry/RawConversions.h"

namespace
{
// Chains of proxies, ties and first sources are short in any real patch; a
// malformed one must still end.
constexpr int maxPinHops = 64;

const char* orEmpty(const char* text) noexcept
{
    return text ? text : "";
}

// The fixed C locale keeps the decimal point a point whatever the user's locale is. Text that does
// not start with a number gives 0.
double parseDouble(const char* text) noexcept
{
    return strtod_l(orEmpty(text), nullptr, morvalent::cLocale());
}

// Reads leading decimal digits and stops at the first other character, so "3.7" gives 3. Values
// beyond the long long range saturate.
long long parseInteger(const char* text) noexcept
{
    return strtoll_l(orEmpty(text), nullptr, 10, morvalent::cLocale());
}

// Clamping before the cast keeps a large value from wrapping: "70000" as int16_t becomes 32767,
// not 4464.
template <class T>
T clampedInteger(const char* text) noexcept
{
    const long long value = parseInteger(text);
    return static_cast<T>(std::clamp<long long>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Returns 0 without a module or master. Callers that size a block raise this to 1; CheckAllSame
// takes it as an empty block.
int blockSizeOf(const ug_base* module) noexcept
{
    IMvAudioMaster* master = module ? module->AudioMaster() : nullptr;
    return master ? master->BlockSize() : 0;
}

// Null when there is no master or the master does not implement the registry; callers then skip
// the registration.
IPinBufferRegistry* pinBuffersOf(const ug_base* module) noexcept
{
    return dynamic_cast<IPinBufferRegistry*>(module ? module->AudioMaster() : nullptr);
}

// Ten volts are a sample value of 1.0, so "5" becomes 0.5.
float voltsToSample(const char* text) noexcept
{
    return static_cast<float>(parseDouble(text) * 0.1);
}
} // namespace

// The pin has no value storage until CreateBuffer runs, and its PlugIndex stays 0 until it is set
// elsewhere.
UPlug::UPlug(ug_base* module, EDirection direction, EPlugDataType datatype)
    : owner(module), Direction(direction), DataType(datatype)
{
}

// The prototype's valueVariable and bufferVariable are left out on purpose of sharing nothing:
// they point into the prototype's module or storage. Ties, proxies and connections are not copied
// either.
UPlug::UPlug(ug_base* module, UPlug* prototype)
    : owner(module), Direction(prototype->Direction), DataType(prototype->DataType),
      descriptionIndex(prototype->descriptionIndex), flags(prototype->flags)
{
    // A clone's pin owns nothing yet, whatever the prototype owns.
    flags &= static_cast<uint16_t>(~PF::OWNS_STORAGE);
}

UPlug::UPlug(ug_base* module, InterfaceObject& description)
    : owner(module), Direction(description.GetDirection()), DataType(description.GetDatatype()),
      valueVariable(description.GetVarAddr()), bufferVariable(description.GetBufferPointer()),
      descriptionIndex(description.getId())
{
    // The description's flag bits are laid out differently from PF, so they are translated one by
    // one instead of copied.
    const int32_t described = description.GetFlags();
    if (description.GetPPActiveFlag())
        flags |= PF::PP_ACTIVE;
    if (described & 0x80)
        flags |= PF::ADDER;
    if (described & 0x10000)
        flags |= PF::PARAMETER;
    if (described & 0x200000)
        flags |= PF::HOST_CONTROL;
}

UPlug::~UPlug()
{
    // Releases storage only. Wires are untouched, so pins that outlive this one need
    // DeleteConnectors called first.
    DestroyBuffer();
}

// ---------------------------------------------------------------------------
// Storage

void UPlug::CreateBuffer()
{
    if (!HasValidDatatype())
        return;
    // For an input, valueVariable is the address of the storage.buffer field, not of the samples,
    // so a later AssignBuffer shows through it without rebinding. An output that already owns a
    // block is not registered, because it needs no slice.
    if (DataType == DT_AUDIO)
    {
        // An input refers to its source's buffer through its storage; an output gets its slice from the master.
        if (Direction == DR_IN)
            valueVariable = &storage.buffer;
        else if (IPinBufferRegistry* buffers = pinBuffersOf(owner); buffers && !(flags & PF::OWNS_STORAGE))
            buffers->RegisterPin(this);
        return;
    }
    // This also makes a second call harmless: once a non-audio pin has storage, valueVariable is
    // set and nothing is allocated again.
    if (valueVariable)
        return; // bound to a module member

    // Only what is allocated here becomes the pin's own: whatever the storage held before is not.
    void* allocated = nullptr;
    switch (DataType)
    {
    case DT_ENUM:
    case DT_BOOL:
    case DT_FLOAT:
    case DT_INT:
    case DT_OBJECT:
        // Small values live inside the union itself, whose members share one address, so Value<T>
        // works for each of them. Nothing is on the heap, hence no OWNS_STORAGE.
        storage.raw = 0;
        valueVariable = &storage;
        return;
    case DT_TEXT:
    {
        auto* text = new std::wstring;
        // An output's text is set in place when a new default arrives on the audio thread, and kept as
        // the last value sent: room for one in both.
        if (Direction == DR_OUT)
        {
            // UTF-8 never decodes to more wide characters than it has bytes, so this capacity
            // takes a text of up to textBytes bytes without allocating.
            text->reserve(PinDefaultSlots::textBytes);
            lastValue.reserve(sizeof(wchar_t) * PinDefaultSlots::textBytes);
        }
        allocated = text;
        break;
    }
    // A MIDI input gets no storage; its valueVariable stays null, which SetBufferValue and
    // CloneBufferValue check for.
    case DT_MIDI:
        if (Direction == DR_OUT)
            allocated = new uint64_t(0);
        break;
    case DT_DOUBLE:
        allocated = new double(0.0);
        break;
    case DT_BLOB:
        allocated = new MpBlob;
        break;
    case DT_STRING_UTF8:
        allocated = new std::string;
        break;
    default:
        break;
    }
    // Storage keeps the pointer for freeing and valueVariable for access; the flag is what tells
    // DestroyBuffer that the pointer is the pin's own.
    if (allocated)
    {
        storage.pointer = allocated;
        valueVariable = allocated;
        flags |= PF::OWNS_STORAGE;
    }
}

void UPlug::DestroyBuffer()
{
    // The datatype selects the matching delete, so DataType must not change between CreateBuffer
    // and this call.
    if (flags & PF::OWNS_STORAGE)
    {
        switch (DataType)
        {
        // An owned audio block comes from the payload pool in UseOwnAudioBlock and must go back
        // there, not to delete.
        case DT_AUDIO:
            payload_pool::give(reinterpret_cast<uint8_t*>(storage.buffer));
            break;
        case DT_TEXT:
            delete static_cast<std::wstring*>(storage.pointer);
            break;
        case DT_MIDI:
            delete static_cast<uint64_t*>(storage.pointer);
            break;
        case DT_DOUBLE:
            delete static_cast<double*>(storage.pointer);
            break;
        case DT_BLOB:
            delete static_cast<MpBlob*>(storage.pointer);
            break;
        case DT_STRING_UTF8:
            delete static_cast<std::string*>(storage.pointer);
            break;
        default:
            break;
        }
        if (DataType != DT_AUDIO)
            valueVariable = nullptr;
        // Clearing pointer and flag together makes a repeated call free nothing, as when the
        // destructor follows an explicit DestroyBuffer.
        storage.raw = 0;
        flags &= static_cast<uint16_t>(~PF::OWNS_STORAGE);
    }
    // An output forgets its slice, which belongs to the master's buffers. An input only drops the
    // pointer to its own storage field.
    if (DataType == DT_AUDIO)
    {
        if (Direction == DR_OUT)
            storage.raw = 0;
        else
            valueVariable = nullptr;
    }
}

void UPlug::AssignBuffer(float* buffer) noexcept
{
    // A block of the pin's own goes back to the pool first, since its address is overwritten below
    // and could not be returned later.
    if (DataType == DT_AUDIO && (flags & PF::OWNS_STORAGE))
    {
        payload_pool::give(reinterpret_cast<uint8_t*>(storage.buffer));
        flags &= static_cast<uint16_t>(~PF::OWNS_STORAGE);
    }
    // Only the storage pointers change here; the module members behind bufferVariable are not
    // written, unlike in UseOwnAudioBlock.
    storage.buffer = buffer;
    for (UPlug* pin : connections)
        pin->storage.buffer = buffer;
}

void UPlug::CloneBufferValue(const UPlug& other)
{
    // Audio shares the address, not the samples, and ownership stays with the other pin.
    if (DataType == DT_AUDIO)
    {
        storage.buffer = other.storage.buffer;
        return;
    }
    if (!valueVariable || !other.valueVariable)
        return;
    // The cast for both sides follows this pin's datatype, so the other pin must have the same
    // one.
    switch (DataType)
    {
    case DT_ENUM:
        *Value<int16_t>() = *other.Value<int16_t>();
        break;
    case DT_TEXT:
        *Value<std::wstring>() = *other.Value<std::wstring>();
        break;
    case DT_DOUBLE:
        *Value<double>() = *other.Value<double>();
        break;
    case DT_BOOL:
        *Value<bool>() = *other.Value<bool>();
        break;
    case DT_FLOAT:
        *Value<float>() = *other.Value<float>();
        break;
    case DT_INT:
        *Value<int32_t>() = *other.Value<int32_t>();
        break;
    case DT_STRING_UTF8:
        *Value<std::string>() = *other.Value<std::string>();
        break;
    default:
        break;
    }
}

// Moves the pin from a shared buffer to a private block, so that writing a new constant cannot
// disturb other users of the old buffer. Once the pin owns a block, further calls keep it.
void UPlug::UseOwnAudioBlock() noexcept
{
    if (flags & PF::OWNS_STORAGE)
        return;
    const int samples = std::max(blockSizeOf(owner), 1);
    // From the payload pool: a new default from the GUI makes this block on the audio thread.
    auto* block = reinterpret_cast<float*>(payload_pool::take(sizeof(float) * static_cast<size_t>(samples)));
    // With no block to be had, the pin stays on its old buffer without OWNS_STORAGE, and
    // SetBufferValue then writes nothing.
    if (!block)
        return;
    // The block is silenced before its address is handed to the module and the connected pins.
    std::fill_n(block, samples, 0.0f);
    storage.buffer = block;
    flags |= PF::OWNS_STORAGE;
    if (bufferVariable)
        *bufferVariable = block;
    // Connected inputs hold copies of the old address. Both copies, in the pin and in its module's
    // member, are replaced before the owner is notified.
    for (UPlug* pin : connections)
    {
        pin->storage.buffer = block;
        if (pin->bufferVariable)
            *pin->bufferVariable = block;
        pin->owner->OnBufferReassigned();
    }
}

void UPlug::SetBufferValue(const char* text)
{
    text = orEmpty(text);
    if (DataType == DT_AUDIO)
    {
        // Volts to sample value: "5" fills the block with 0.5.
        const float value = static_cast<float>(parseDouble(text) / 10.0);
        UseOwnAudioBlock();
        // The ownership test keeps a failed UseOwnAudioBlock from overwriting a buffer that other
        // pins may share.
        if ((flags & PF::OWNS_STORAGE) && storage.buffer)
            std::fill_n(storage.buffer, std::max(blockSizeOf(owner), 1), value);
        return;
    }
    if (!valueVariable)
        return;
    switch (DataType)
    {
    case DT_ENUM:
        *Value<int16_t>() = clampedInteger<int16_t>(text);
        break;
    case DT_TEXT:
        Utf8ToWstringInto(text, *Value<std::wstring>());
        break;
    case DT_DOUBLE:
        *Value<double>() = parseDouble(text);
        break;
    // The text is read as a number: "2" is true, and text without leading digits parses as 0, thus
    // false.
    case DT_BOOL:
        *Value<bool>() = parseInteger(text) != 0;
        break;
    case DT_FLOAT:
        *Value<float>() = static_cast<float>(parseDouble(text));
        break;
    case DT_INT:
        *Value<int32_t>() = clampedInteger<int32_t>(text);
        break;
    // Blob defaults are written as Base64 text; the decoded bytes go in together with their count,
    // so embedded zeros survive.
    case DT_BLOB:
    {
        const std::string bytes = Base64::decode(text);
        Value<MpBlob>()->setValueRaw(bytes.size(), bytes.data());
        break;
    }
    case DT_STRING_UTF8:
        *Value<std::string>() = text;
        break;
    default:
        break;
    }
}

float UPlug::getValue() const noexcept
{
    if (DataType != DT_AUDIO || !storage.buffer)
        return 0.0f;
    const int position = owner->getBlockPosition();
    const int samples = blockSizeOf(owner);
    // With a block size of 0, position 0 is still accepted, matching the one-sample minimum of
    // UseOwnAudioBlock.
    if (position < 0 || position >= std::max(samples, 1))
        return 0.0f;
    return storage.buffer[position];
}

bool UPlug::CheckAllSame() const noexcept
{
    const int samples = blockSizeOf(owner);
    if (samples <= 0 || !storage.buffer)
        return true;
    const float first = storage.buffer[0];
    // The comparison is exact. A block of one sample leaves an empty range and gives true; a
    // longer block that starts with NaN gives false, as NaN equals nothing.
    return std::all_of(storage.buffer + 1, storage.buffer + samples, [first](float s) { return s == first; });
}

// ---------------------------------------------------------------------------
// Connections

void UPlug::DisConnect(UPlug* pin)
{
    const auto it = std::find(connections.begin(), connections.end(), pin);
    if (it != connections.end())
        connections.erase(it);
}

// Removes one occurrence on each side, so two pins wired twice stay connected once.
void UPlug::DeleteConnection(UPlug* pin)
{
    DisConnect(pin);
    pin->DisConnect(this);
}

void UPlug::DeleteConnectors()
{
    // The other pins edit their own lists here, not this one, so the iteration stays valid; this
    // list is emptied only afterwards.
    for (UPlug* pin : connections)
        pin->DisConnect(this);
    connections.clear();
}

void UPlug::Tie(UPlug* a, UPlug* b) noexcept
{
    a->tiedTo = b;
    b->tiedTo = a;
}

// Replaces the path source, input side, output side, destination by direct wires. Every source of
// the tied pin is connected to every destination of this one: two sources and three destinations
// make six wires.
void UPlug::ReRoute()
{
    UPlug* tied = tiedTo;
    if (!tied)
        return;
    // Each pass removes its destination from the list, which is what ends the loop.
    while (!connections.empty())
    {
        UPlug* destination = connections.back();
        DeleteConnection(destination);
        // A copy, so the iteration does not depend on what connect does to connection lists.
        const std::vector<UPlug*> sources = tied->connections;
        for (UPlug* source : sources)
            owner->connect(source, destination);
        tied->proxy = destination; // the first destination is the last one taken: it stays the proxy
    }
    // Cuts the sources off the input side last, because each destination above still needed them.
    tied->DeleteConnectors();
}

bool UPlug::HasNonDefaultConnection() const
{
    if (connections.empty())
        return false;
    if (Direction == DR_OUT)
        return true;
    // Only the first source is examined.
    return (connections.front()->owner->flags & UgFlags::DEFAULT_SETTER) == 0;
}

FeedbackTrace* UPlug::PPSetDownstream()
{
    flags |= PF::POLYPHONIC;
    return owner->PPSetDownstream();
}

// ---------------------------------------------------------------------------
// Sending

void UPlug::Transmit(int64_t time, int size, const void* data) noexcept
{
    // A negative size would turn into a huge size_t in the assign below.
    if (size < 0)
        size = 0;
    // Assigning may allocate, and an exception leaving this noexcept method would end the program.
    try
    {
        lastValue.assign(static_cast<const char*>(data), static_cast<size_t>(data ? size : 0));
    }
    catch (...)
    {
        lastValue.clear(); // out of memory: the value is still sent
    }
    // The receiver finds its pin by PlugIndex, so that must match the pin's position in its owner.
    for (UPlug* pin : connections)
        pin->owner->SetPinValue(time, pin->PlugIndex, DataType, data, size);
}

void UPlug::TransmitPolyphonic(int64_t time, int voice, int size, const void* data) noexcept
{
    for (UPlug* pin : connections)
    {
        ug_base* receiver = pin->owner;
        // Both conditions are needed: a receiver that is not polyphonic is passed over even if its
        // voice number matches.
        if ((receiver->flags & UgFlags::POLYPHONIC) && receiver->pp_voice_num == voice)
            receiver->SetPinValue(time, pin->PlugIndex, DataType, data, size);
    }
    // A send at time 0 counts as delivering the initial value, even when no receiver had this
    // voice.
    if (time == 0)
        flags &= static_cast<uint16_t>(~PF::VALUE_UNSENT);
}

// Between calls the state rests at static or running, as a one-off falls back to static once sent.
// From static, a one-off at time 100 is sent, a second one at 100 is dropped, and one at 101 is
// sent again. The initial lastOneOffTime of INT64_MAX keeps a first one-off at time 0 from looking
// like a repeat.
void UPlug::TransmitState(int64_t time, state_type newState) noexcept
{
    if (newState == state)
    {
        if (!(newState == ST_ONE_OFF && time != lastOneOffTime))
            return;
    }
    else if (time == lastOneOffTime && newState == ST_ONE_OFF)
    {
        // A one-off at this time was sent already; only a streaming pin still needs it.
        if (state != ST_RUN)
            return;
        state = ST_ONE_OFF;
    }
    else
    {
        state = newState;
    }

    // SendState reads the member state, so it has to run before a one-off is reset to static.
    SendState(time);

    if (state == ST_ONE_OFF)
    {
        lastOneOffTime = time;
        state = ST_STATIC;
    }
    else
    {
        lastOneOffTime = 0;
    }
}

void UPlug::SendState(int64_t time) noexcept
{
    // A one-off goes out as a stop event too: receivers learn that the signal changed at this time
    // and is steady from there.
    const int32_t type = state == ST_RUN ? MvEventType::PinStreamingStart : MvEventType::PinStreamingStop;
    for (UPlug* pin : connections)
    {
        ug_base* receiver = pin->owner;
        // Old events are discarded before the new one is added, so that the new one is not among
        // them.
        if (receiver->flags & UgFlags::SUSPENDED)
            receiver->DiscardOldPinEvents(pin->PlugIndex, DataType);
        // Every receiver gets an event of its own, since each carries that receiver's pin index.
        receiver->AddEvent(MorvalentEvent::Allocate(time, type, pin->PlugIndex), DataType);
    }
}

// ---------------------------------------------------------------------------
// Defaults

void UPlug::SetDefault(const char* text)
{
    text = orEmpty(text);
    UPlug* pin = this;
    // Each hop moves to the pin that stands closer to the value's source, until an output takes
    // the text or an unconnected input gets a setter output.
    for (int hop = 0; hop < maxPinHops && pin; ++hop)
    {
        if (pin->DataType == DT_MIDI || (pin->flags & PF::HOST_CONTROL) || !pin->HasValidDatatype())
            return;

        if (pin->Direction == DR_OUT)
        {
            if (pin->DataType == DT_AUDIO)
            {
                if (IPinBufferRegistry* buffers = pinBuffersOf(pin->owner))
                {
                    // An audio output may already be registered for an ordinary slice by
                    // CreateBuffer; that is withdrawn before the pin is registered as a constant.
                    buffers->UnRegisterPin(pin);
                    buffers->RegisterConstantPin(pin, voltsToSample(text));
                }
            }
            else
            {
                pin->SetBufferValue(text);
            }
            pin->flags |= PF::VALUE_UNSENT;
            return;
        }

        // The tied pin's proxy may be a setter output from an earlier call, recorded at the end of
        // this loop.
        if (pin->tiedTo && pin->tiedTo->proxy)
        {
            pin = pin->tiedTo->proxy;
            continue;
        }
        // A wired input passes the text on to what feeds it, so a repeated SetDefault updates the
        // existing setter output instead of adding another.
        if (!pin->connections.empty())
        {
            pin = pin->proxy ? pin->proxy : pin->connections.front();
            continue;
        }

        // An unconnected input: a setter module of its container feeds it.
        ug_container* container = pin->owner->parent_container;
        if (!container)
            return;
        const bool parameter = (pin->flags & PF::PARAMETER) != 0;
        ug_base* setter = parameter ? container->GetParameterSetter() : container->GetDefaultSetter();
        if (!setter)
            return;

        auto* output = new UPlug(setter, DR_OUT, pin->DataType);
        setter->AddPlug(output);
        setter->connect(output, pin);
        // The text is not used for a parameter pin: the output is only flagged and given storage,
        // without a value or VALUE_UNSENT.
        if (parameter)
        {
            output->flags |= PF::PARAMETER;
            output->CreateBuffer();
        }
        else
        {
            // An audio output skips CreateBuffer, which would register it for an ordinary slice
            // besides the constant one.
            if (pin->DataType == DT_AUDIO)
            {
                if (IPinBufferRegistry* buffers = pinBuffersOf(setter))
                    buffers->RegisterConstantPin(output, voltsToSample(text));
            }
            else
            {
                // Storage has to come first, because SetBufferValue does nothing while
                // valueVariable is null.
                output->CreateBuffer();
                output->SetBufferValue(text);
            }
            output->flags |= PF::VALUE_UNSENT;
        }
        if (pin->tiedTo)
            pin->tiedTo->proxy = output;
        return;
    }
}

void UPlug::SetDefault2(const char* text) noexcept
{
    text = orEmpty(text);
    UPlug* pin = this;
    // The walk stops at the first output, at an input without a proxy, or after maxPinHops steps.
    for (int hop = 0; hop < maxPinHops && pin->Direction == DR_IN && pin->proxy; ++hop)
        pin = pin->proxy;

    if (pin->Direction == DR_OUT)
    {
        ug_base* module = pin->owner;
        module->Wake();
        try
        {
            pin->SetBufferValue(text);
        }
        catch (...)
        {
            return; // out of memory: the old value stays
        }
        // For audio the new samples are already in the buffer, so a one-off change is announced;
        // other types need the value itself sent.
        if (pin->DataType == DT_AUDIO)
            pin->TransmitState(module->sampleClock, ST_ONE_OFF);
        else
            module->SendPinsCurrentValue(module->sampleClock, pin);
        return;
    }
    if (pin->Direction != DR_IN || pin->connections.empty())
        return;

    // Follow first sources back to the default setter; a chain that loops, or that
    // is longer than any patch makes, ends without a change.
    UPlug* source = pin->connections.front();
    // A fixed array on the stack, so the loop check allocates nothing on the audio thread.
    const ug_base* visited[maxPinHops];
    int visitedCount = 0;
    // A pin may be fed through other modules. Each step goes from a module to the first source of
    // its first pin, until a default setter is reached.
    while (!(source->owner->flags & UgFlags::DEFAULT_SETTER))
    {
        ug_base* module = source->owner;
        // The capacity is tested first, which keeps the write below within the array.
        if (visitedCount == maxPinHops || std::find(visited, visited + visitedCount, module) != visited + visitedCount)
            return;
        visited[visitedCount++] = module;
        if (module->plugs.empty() || module->plugs.front()->connections.empty())
            return;
        source = module->plugs.front()->connections.front();
    }

    // The same pin position is used in every clone of the setter, so a new default reaches them
    // all.
    const int index = source->PlugIndex;
    for (ug_base* setter = source->owner; setter; setter = setter->m_next_clone)
    {
        if (UPlug* output = setter->GetPlug(index); output && output->Direction == DR_OUT)
            output->SetDefault2(text);
    }
}
