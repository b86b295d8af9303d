#pragma once

// A summing module of audio wires. The graph build hands it every further wire
// that enters one of its adder inputs (pin flag "isAdderInputPin"), and puts one
// in front of any other audio input that gets a second wire.

class UPlug;

class IAdderModule
{
public:
    /// Wires `from` to an input pin of its own, adding a pin when the last one is taken. // [thread that builds the graph]
    virtual void NewConnection(UPlug* from) = 0;

protected:
    ~IAdderModule() = default;
};
