/*
 * Routes one voice's audio to one output pin. Open derives that pin from pp_voice_num, caches the
 * pin and its buffers, and leaves the module asleep. From then on onSetPin drives it: a running
 * input selects plain copying, while other states select a copy that ends in sleep. A null
 * currentOutput_ marks a voice without an output, and onSetPin then does nothing.
 */
#include "modules/ug_voice_splitter.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered = ModuleFactory_RegisterModule(L"VoiceSplitter", 152, 324, nullptr,
                                                     &ug_voice_splitter::CreateObject, 0x100) != 0;
} // namespace

void mv_static_library_init_ug_voice_splitter()
{
    (void)registered;
}

ug_voice_splitter::ug_voice_splitter()
{
    flags |= UgFlags::VOICE_SPLITTER | UgFlags::POLYPHONIC_DOWNSTREAM;
    SetProcessFunction(&ug_voice_splitter::sub_process);
}

ug_base* ug_voice_splitter::CreateObject()
{
    return new ug_voice_splitter;
}

ug_base* ug_voice_splitter::Create()
{
    return new ug_voice_splitter;
}

void ug_voice_splitter::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Input", DR_IN, DT_AUDIO, L"0");
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"", L"", IO_FLAGS::AUTO_DUPLICATE | IO_FLAGS::CUSTOMISABLE);
}

void ug_voice_splitter::Open()
{
    ug_base::Open();
    // Pin 0 is the input, so every other pin counts as an output.
    outputCount_ = static_cast<int32_t>(plugs.size()) - 1;
    voiceIndex_ = pp_voice_num < 1 ? 0 : pp_voice_num - 1;
    SetProcessFunction(&ug_base::process_sleep);
    OnNewSetting();
}

void ug_voice_splitter::OnNewSetting() noexcept
{
    // With 4 outputs, voice 3 has index 2 and takes pin 3; voice 5 has index 4, fails this test
    // and leaves currentOutput_ null.
    if (outputCount_ <= 0 || voiceIndex_ >= outputCount_)
        return;
    outputPinIndex_ = voiceIndex_ + 1;
    currentOutput_ = plugs[static_cast<size_t>(outputPinIndex_)];
    outputBuffer_ = currentOutput_->GetSamplePtr();
    inputBuffer_ = plugs[0]->GetSamplePtr();
}

void ug_voice_splitter::onSetPin(int64_t time, UPlug* /*pin*/, state_type state) noexcept
{
    if (!currentOutput_)
        return;
    inputBuffer_ = plugs[0]->GetSamplePtr();
    currentOutput_->TransmitState(time, state);
    if (state == ST_RUN)
    {
        SetProcessFunction(&ug_voice_splitter::sub_process);
        return;
    }
    // The count is reset before sub_process_static starts to run it down.
    ResetStaticOutput();
    SetProcessFunction(&ug_voice_splitter::sub_process_static);
}

void ug_voice_splitter::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    if (inputBuffer_ && outputBuffer_)
        std::copy_n(inputBuffer_ + bufferOffset, sampleFrames, outputBuffer_ + bufferOffset);
}

void ug_voice_splitter::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    sub_process(bufferOffset, sampleFrames);
    // The count may span several calls: from 64, calls of 40 and 24 samples leave 24, then 0, and
    // the second one ends in sleep.
    static_output_count -= sampleFrames;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}
