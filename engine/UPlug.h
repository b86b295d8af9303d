#pragma once

// A pin of an engine module: one input or output of one datatype, its
// connections, the storage of its value (for audio the address of its sample
// buffer), its streaming state and its tie across a container boundary.
// Outputs send values and streaming states to the connected inputs as events.
//
// Building, connecting and SetDefault run on the build thread before the graph
// runs; sending, SetBufferValue and SetDefault2 run on the audio thread.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/EPlugDataType.h"
#include "registry/EDirection.h"

struct FeedbackTrace;
class InterfaceObject;
class ug_base;

/// Streaming state of a pin.
enum state_type : uint8_t
{
    ST_STATIC = 0,  ///< the value does not change
    ST_ONE_OFF = 1, ///< it changed once at this time and is static afterwards
    ST_RUN = 2,     ///< it changes every sample
};

/// Pin flags (the flags word of UPlug).
namespace PF
{
inline constexpr uint16_t PP_ACTIVE = 0x2;          ///< a polyphonic signal here makes the module polyphonic
inline constexpr uint16_t POLYPHONIC = 0x4;         ///< carries a polyphonic signal
inline constexpr uint16_t ADDER = 0x10;             ///< accepts any number of connections
inline constexpr uint16_t VALUE_UNSENT = 0x20;      ///< value set but not sent yet (setter defaults)
inline constexpr uint16_t OWNS_STORAGE = 0x40;      ///< the pin owns its heap storage or sample buffer
inline constexpr uint16_t PARAMETER = 0x80;         ///< default comes from the parameter setter
inline constexpr uint16_t HOST_CONTROL = 0x100;     ///< takes no default
inline constexpr uint16_t DUPLICATE_REMOVED = 0x400;
inline constexpr uint16_t MOVED_TO_SECONDARY = 0x800;
inline constexpr uint16_t PER_VOICE_OUTPUT = 0x1000;
inline constexpr uint16_t CONTROL_VOLTAGE = 0x2000;
} // namespace PF

class UPlug
{
public:
    /// A bare pin (patch-defined pins, helper pins). // [thread that builds the graph]
    UPlug(ug_base* owner, EDirection direction, EPlugDataType datatype);
    /// A pin of a clone: the prototype's direction, datatype, description index and flags. // [thread that builds the graph]
    UPlug(ug_base* owner, UPlug* prototype);
    /// A pin from its description: bound variables, description index and flags. // [thread that builds the graph]
    UPlug(ug_base* owner, InterfaceObject& description);
    UPlug(const UPlug&) = delete;
    UPlug& operator=(const UPlug&) = delete;
    /// Frees the owned storage. // [thread that builds the graph]
    virtual ~UPlug();

    // Storage

    /// Gives the pin the storage of its datatype (nothing for a pin bound to a module member, except audio). // [thread that builds the graph]
    void CreateBuffer();
    /// Frees the owned storage. // [thread that builds the graph]
    void DestroyBuffer();
    /// Points this pin and every connected pin at the sample buffer. // [thread that builds the graph]
    void AssignBuffer(float* buffer) noexcept;
    /// Copies another pin's value into this pin's value variable (not MIDI, blob, int64 and the rest). // [any thread]
    void CloneBufferValue(const UPlug& other);
    /// Parses a UTF-8 text into the value; an audio pin takes volts and gets a block of its own. // [audio thread]
    void SetBufferValue(const char* text);
    /// Audio: the sample at the owner's block position. // [audio thread]
    float getValue() const noexcept;
    /// Audio: every sample of the current block equals the first (true when the block size is not positive). // [audio thread]
    bool CheckAllSame() const noexcept;
    /// The audio buffer (audio pins), or null. // [audio thread]
    float* GetSamplePtr() const noexcept { return storage.buffer; }

    // Connections

    /// Removes the first occurrence of `pin` from this pin's connections only. // [thread that builds the graph]
    void DisConnect(UPlug* pin);
    /// Removes the wire on both sides. // [thread that builds the graph]
    void DeleteConnection(UPlug* pin);
    /// Removes this pin from every pin it is wired to, then empties its own list. // [thread that builds the graph]
    void DeleteConnectors();
    /// The pin across the container boundary, or null. // [any thread]
    UPlug* GetTiedTo() const noexcept { return tiedTo; }
    /// Takes a tied boundary pair out of the signal path (called on its output side). // [thread that builds the graph]
    void ReRoute();
    /// False unconnected; true for a connected output; for an input, false when fed by a default setter. // [thread that builds the graph]
    bool HasNonDefaultConnection() const;
    /// Adder input: takes any number of connections. // [any thread]
    bool IsAdder() const noexcept { return (flags & PF::ADDER) != 0; }
    /// Marks the pin polyphonic and passes the marking to its owner; the owner's trace, if any. // [thread that builds the graph]
    FeedbackTrace* PPSetDownstream();

    // Sending (outputs)

    /// Stores the bytes as the last value and queues them on every connected pin's owner. // [audio thread]
    void Transmit(int64_t time, int size, const void* data) noexcept;
    /// Sends a change of streaming state; one-offs at one time are sent once. // [audio thread]
    void TransmitState(int64_t time, state_type newState) noexcept;
    /// Like Transmit, only to polyphonic owners of that voice; the last value is not stored. // [audio thread]
    void TransmitPolyphonic(int64_t time, int voice, int size, const void* data) noexcept;

    // Defaults

    /// Gives the pin its default at build time: an unconnected input gets an output of a setter module. // [thread that builds the graph]
    void SetDefault(const char* text);
    /// Changes a default while the engine runs, at the setter output that feeds the pin. // [audio thread]
    void SetDefault2(const char* text) noexcept;

    /// Diagnostics; no effect. // [any thread]
    void debug_dump() {}

    // Access

    /// True for the datatypes 0 to 13; a pin of any other datatype has no storage and never connects. // [any thread]
    bool HasValidDatatype() const noexcept { return DataType >= DT_ENUM && DataType <= DT_OBJECT; }
    /// Position in the owner's pin vector. // [any thread]
    int getPlugIndex() const noexcept { return PlugIndex; }
    /// The owner. // [any thread]
    ug_base* UG() const noexcept { return owner; }
    /// The pin that stands in for this one, or null. // [any thread]
    UPlug* GetProxy() const noexcept { return proxy; }
    /// Sets the stand-in pin. // [thread that builds the graph]
    void SetProxy(UPlug* pin) noexcept { proxy = pin; }
    /// Ties two pins to each other. // [thread that builds the graph]
    static void Tie(UPlug* a, UPlug* b) noexcept;
    /// The value variable as T: the module's bound member or the pin's own storage; null without one. // [any thread]
    template <class T>
    T* Value() const noexcept { return static_cast<T*>(valueVariable); }

    std::vector<UPlug*> connections;   ///< destinations of an output, sources of an input; not owned
    ug_base* owner;
    EDirection Direction;
    EPlugDataType DataType;
    int16_t PlugIndex = 0;
    void* valueVariable = nullptr;     ///< the bound member, or this pin's storage
    float** bufferVariable = nullptr;  ///< the module's buffer-pointer member of an audio pin
    union Storage
    {
        uint64_t raw = 0; ///< first and as wide as the union: initialising it clears every byte
        int16_t enumValue;
        bool boolValue;
        float floatValue;
        int32_t intValue;
        void* pointer;   ///< owned heap value, or an object pin's interface pointer
        float* buffer;   ///< audio: the sample buffer
    } storage{};
    static_assert(sizeof(Storage) == sizeof(uint64_t));
    UPlug* tiedTo = nullptr;
    UPlug* proxy = nullptr;
    int64_t lastOneOffTime = INT64_MAX;
    int32_t descriptionIndex = -1;    ///< id of the pin's description in the module description
    state_type state = ST_STATIC;
    uint16_t flags = 0;
    std::string lastValue;            ///< bytes last sent by Transmit

private:
    void SendState(int64_t time) noexcept;
    void UseOwnAudioBlock() noexcept;
};
