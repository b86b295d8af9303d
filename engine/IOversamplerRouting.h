#pragma once

// An oversampler is the audio master of the modules inside it and a module of
// its enclosing master. A wire between pins of different oversampling levels
// crosses each boundary through the oversampler, which makes a pin at its outer
// level and wires it inside, at its inner level, to the given pin.

class UPlug;

class IOversamplerRouting
{
public:
    /// A new pin at the outer level, wired inside to `pin` (which lies at the inner level); null when it cannot. // [thread that builds the graph]
    virtual UPlug* routePatchCableOut(UPlug* pin) = 0;

protected:
    ~IOversamplerRouting() = default;
};

/// The latency an oversampler's input stage adds to what enters it (host controls included).
class IOversamplerInputLatency
{
public:
    /// Samples of latency of the input stage. // [thread that builds the graph]
    virtual int inputStageLatency() = 0;

protected:
    ~IOversamplerInputLatency() = default;
};
