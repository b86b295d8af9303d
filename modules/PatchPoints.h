#pragma once

// Patch points and patch cables. "MV Patch Point in" and "MV Patch Point out"
// are pass-throughs whose minimised pin is a jack on the panel; the user's
// cables between such jacks are one list, the value of host control
// "PatchCables", which only MV2::PatchCables reads and writes. The engine
// turns each cable into a connection through a one-block feedback delay.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/RawView.h"
#include "sdk/MvGuiInvisibleBase.h"
#include "sdk/mp_sdk_audio.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_PatchPoints();

namespace MV2
{
/// One cable: where it leaves (an output) and where it enters (an input), and its colour.
struct PatchCable
{
    int32_t fromModuleHandle = -1;
    int32_t toModuleHandle = -1;
    int32_t fromPin = -1;  ///< pin index on the from module
    int32_t toPin = -1;    ///< pin index on the to module
    int32_t colour = 0;    ///< colour index on the panel

    bool operator==(const PatchCable&) const = default;
};

/// The cable list of a container, in its text form a "Cables" XML document.
class PatchCables
{
public:
    /// An empty list. [any thread]
    PatchCables() = default;
    /// Reads a stored value (text up to its first zero byte); text that does not parse,
    /// or has no "Cables" root, is an empty list. [any thread]
    explicit PatchCables(RawView value);

    /// The text of the list plus one terminating zero byte, counted in the length: the bytes to store. [any thread]
    std::string Serialise() const;

    std::vector<PatchCable> cables;  ///< in list order; duplicates are kept
};
} // namespace MV2

/// Audio side of both patch points: the input passes to the output unchanged, with its streaming state.
class PatchPoint : public MpBase2
{
public:
    /// Binds pins 0 (in) and 1 (out). [thread that builds the graph]
    PatchPoint();

    /// The output follows the input's streaming state; the copying routine runs from here on. [audio thread]
    void onSetPins() noexcept override;
    /// Copies the input's samples to the output at the block position. [audio thread]
    void subProcess(int sampleFrames) noexcept;

private:
    AudioInPin pinInput;
    AudioOutPin pinOutput;
};

/// GUI side of "MV PatchCableChangeNotifier", the hidden module every panel canvas hosts: its one blob
/// pin carries the container's patch-cable list, which it hands to the canvas whenever it changes.
class PatchCableChangeNotifier final : public MvGuiInvisibleBase
{
public:
    /// Binds the list pin, 0. [GUI thread]
    PatchCableChangeNotifier();

    /// Stores the value; a value equal to the stored one is no change. [GUI thread]
    vorn::ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) override;
    /// Hands the list's bytes and size to the host's canvas when they changed; nothing when the host
    /// draws no patch cables. [GUI thread]
    void onSetPatchcableXml();

private:
    ~PatchCableChangeNotifier() override = default;

    MpGuiPin<MpBlob> patchCableXml;
    bool changed_ = false;
};
