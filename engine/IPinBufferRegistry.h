#pragma once

// The audio buffer bookkeeping of an audio master: output pins that need a
// buffer of their own, and pins of one constant value that share one buffer.
// The standard master implements it; an oversampler forwards to its outer master.
// Pins reach it through their module's master (a dynamic cast of IMvAudioMaster).

class UPlug;

class IPinBufferRegistry
{
public:
    /// An audio output gets a buffer slice of its own. // [thread that builds the graph]
    virtual void RegisterPin(UPlug* pin) = 0;
    /// Removes every registration of the pin. // [thread that builds the graph]
    virtual void UnRegisterPin(UPlug* pin) = 0;
    /// Adds the pin to the group of its constant value (+0 and -0 are one group). // [thread that builds the graph]
    virtual void RegisterConstantPin(UPlug* pin, float value) = 0;
    /// The value of the group that holds the pin; 0 when none does. // [thread that builds the graph]
    virtual float getConstantPinVal(UPlug* pin) = 0;

protected:
    ~IPinBufferRegistry() = default;
};
