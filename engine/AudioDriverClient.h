#pragma once

// What an audio driver drives: the engine runtime. The driver reaches `process`
// through the I/O manager once per block and polls `isProcessingComplete` to
// know when its render loop must end.

class AudioDriverClient
{
public:
    /// Renders `count` samples into the output channels from the input channels. // [audio thread]
    virtual void process(int count, const float** inputs, float** outputs, int inputCount, int outputCount) noexcept = 0;
    /// True once the run must end. // [any thread]
    virtual bool isProcessingComplete() = 0;
    /// Asks for a rebuild of the engine from the waiting patch without stopping the driver. // [any thread]
    virtual void DoAsyncRestart() = 0;
    /// Ends the run at once; the application runs the engine again. // [audio thread]
    virtual void DoImmediateRestart() = 0;

protected:
    // The runtime owns itself; nobody deletes it through this interface.
    ~AudioDriverClient() = default;
};
