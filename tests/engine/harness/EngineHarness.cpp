/*
 * Wraps one audio master and its shell so that a test can build, open and run a patch. A build
 * parses the XML into a document the harness keeps, and the master turns that document into a
 * graph; open and process then work on that graph, so the calls must come in that order. Handle
 * look-ups lead from a module to its pin and on to its sample buffer, with null at the first step
 * that fails.
 */
#include "engine/harness/EngineHarness.h"

#include <tinyxml.h>

#include "engine/TinyXmlText.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"

namespace engine_test
{

EngineHarness::EngineHarness(float sampleRate, int driverBufferSize, int32_t latencyConstraint, size_t serviceRecords,
                             int32_t queueBytes)
    : shell_(queueBytes, serviceRecords)
{
    registerTestModules();
    master_ = std::make_unique<MvAudioMaster>(sampleRate, &shell_, latencyConstraint);
    master_->setBufferSize(driverBufferSize);
    // The master takes the shell in its constructor, so the shell can learn of the master only
    // afterwards.
    shell_.setMaster(master_.get());
}

EngineHarness::~EngineHarness()
{
    if (master_ && master_->isRunning())
        master_->Close();
    // Members are destroyed in reverse order of declaration, which would destroy the document
    // before the master built from it. This reset makes the master go first, while document and
    // shell still exist.
    master_.reset();
}

bool EngineHarness::build(const std::string& patchXml, const dsp_patch::PresetStates& presets)
{
    // Cleared before parsing, so a parse failure cannot show the trace of an earlier build.
    trace_.reset();
    document_ = std::make_unique<TiXmlDocument>();
    if (!parseTinyXml(*document_, patchXml))
        return false;
    try
    {
        master_->BuildDspGraph(document_.get(), presets);
    }
    catch (const FeedbackTrace& trace)
    {
        trace_ = trace;
        return false;
    }
    return true;
}

void EngineHarness::open()
{
    master_->Open();
}

void EngineHarness::process(int frames, std::vector<float*> outputs, std::vector<const float*> inputs)
{
    master_->DoProcess_editor(frames, inputs.data(), outputs.data(), static_cast<int>(inputs.size()),
                              static_cast<int>(outputs.size()));
}

ug_container* EngineHarness::root() const
{
    return master_->rootContainer();
}

ug_base* EngineHarness::module(int handle)
{
    return dynamic_cast<ug_base*>(master_->HandleToObject(handle));
}

UPlug* EngineHarness::pin(int handle, int index)
{
    ug_base* found = module(handle);
    return found ? found->GetPlug(index) : nullptr;
}

const float* EngineHarness::audio(int handle, int index)
{
    UPlug* found = pin(handle, index);
    return found && found->DataType == DT_AUDIO ? found->GetSamplePtr() : nullptr;
}

void EngineHarness::sendToEngine(int handle, int32_t id, const std::vector<uint8_t>& payload)
{
    shell_.sendToEngine(handle, id, payload);
    master_->ServiceGuiQue();
}

} // namespace engine_test
