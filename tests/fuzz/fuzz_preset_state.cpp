// fuzz-links: engine_test_harness
// A preset-state text from a document or an older engine, applied to a parameter set
// with per-voice, text and host-control parameters, during and after the build, then
// written back out.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/DspPatchManager.h"
#include "engine/harness/EngineHarness.h"
#include "fuzz/FuzzStartup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace p = engine_test::patch;
    static const std::string patch = p::document(p::patchManager(
        R"(<Parameter DataType="22" Handle="30" isPolyphonic="1" VoiceCount="128"/>)"
        R"(<Parameter DataType="22" Handle="31"/>)"
        R"(<Parameter DataType="30" Handle="34" HostControl="4"/>)"
        R"(<Parameter DataType="30" Handle="35" HostControl="51"/>)"
        R"(<Parameter DataType="24" Handle="33" HostControl="21" persistant="0"/>)"));

    engine_test::EngineHarness engine(44100.0f, 64);
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!engine.build(patch, {{1, text}}))
        return 0;
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    if (!manager)
        return 0;
    manager->setPresetState(text, false);
    std::string written;
    manager->getPresetState(written, true);
    manager->setPresetState(written, false);
    return 0;
}
