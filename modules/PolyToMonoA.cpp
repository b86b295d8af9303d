/*
 * Registers the per-voice helper and implements its start message. setHost marks the engine
 * module, open() works out the clone's index by walking the clone chain, and onSetPins sends that
 * index in a three-byte message when the voice becomes active. The index must therefore be found
 * before the pin update that starts the voice.
 */
#include "modules/PolyToMonoA.h"

#include "engine/ug_base.h"
#include "sdk/mvsdk_register.h"

namespace {
constexpr const char* polyToMonoAXml = R"(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV Poly to MonoA" name="Poly to Mono helper" category="Debug">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="false" />
      <Pin name="LastVoice" datatype="midi" direction="out" private="true" />
      <Pin name="VoiceActive" datatype="float" hostConnect="Voice/Active" isPolyphonic="true" />
    </Audio>
  </Plugin>
</PluginList>
)";

bool registerPolyToMonoA() {
    RegisterPluginXml(polyToMonoAXml);
    return mvsdk::Register<PolyToMonoA>::withId(L"MV Poly to MonoA");
}

const bool registered = registerPolyToMonoA();

constexpr unsigned char voiceStartStatus = 0xF0;
}  // namespace

void mv_static_library_init_PolyToMonoA() {
    (void)registered;
}

PolyToMonoA::PolyToMonoA() {
    initializePin(0, input);
    initializePin(1, lastVoice);
    initializePin(2, voiceActive);
}

vorn::ReturnCode PolyToMonoA::setHost(vorn::IMpUnknown* hostObject) {
    // Built-in modules are hosted by the engine's own wrapper module.
    if (auto* module = dynamic_cast<ug_base*>(hostObject))
        module->flags |= UgFlags::CLONED_NOTE_SOURCE_2;
    return MpPluginBase::setHost(hostObject);
}

vorn::ReturnCode PolyToMonoA::open() {
    const vorn::ReturnCode result = MpPluginBase::open();
    cloneIndex_ = 0;
    void* object = nullptr;
    vorn::IMpHost* h = getHost();
    if (h && h->createCloneIterator(&object) == 0 && object) {
        auto* clones = static_cast<vorn::IMpCloneIterator*>(object);
        // The host may hold either interface of the module.
        const vorn::IMpUnknown* first = static_cast<vorn::IMpPlugin*>(this);
        const vorn::IMpUnknown* second = static_cast<vorn::IMpPlugin2*>(this);
        clones->first();
        vorn::IMpUnknown* clone = nullptr;
        // Counts the clones ahead of this one, so the third in the chain stops with 2. If no clone
        // matches, the loop ends with the chain and the index is its length.
        while (clones->next(&clone) == 0 && clone && clone != first && clone != second)
            ++cloneIndex_;
        clones->release();
    }
    return result;
}

void PolyToMonoA::onSetPins() noexcept {
    // Only an update to exactly 1 sends a message; any other level is ignored.
    if (!voiceActive.isUpdated() || voiceActive != 1.0f)
        return;
    // The index travels as one byte, so 256 would be sent as 0.
    const unsigned char message[] = {voiceStartStatus, static_cast<unsigned char>(cloneIndex_ & 0xFF), 0x01};
    lastVoice.send(message, sizeof message);
}
