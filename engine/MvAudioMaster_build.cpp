// The audio master's graph build: modules from the DSP patch, their wires and the
// passes after them, the plug-in I/O, pin-default changes and preset states.

#include "engine/MvAudioMaster.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <tinyxml.h>

#include "engine/DspPatchManager.h"
#include "engine/EngineModules.h"
#include "engine/ISpecialIoModule.h"
#include "engine/PayloadPool.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"

namespace
{
// A host-control value of a parameter set as int32, or the fallback when the set lacks it.
int32_t hostControlInt(IDspPatchManager* manager, int32_t hostControl, int32_t handle, int32_t fallback)
{
    // A missing manager, a missing parameter and a value too short to hold an int32 all end in the
    // fallback, so callers need no checks of their own.
    dsp_patch_parameter_base* parameter = manager ? manager->GetHostControl(hostControl, handle) : nullptr;
    if (!parameter)
        return fallback;
    const RawView value = parameter->GetValueRaw2(0, 0);
    if (value.size() < sizeof(int32_t))
        return fallback;
    int32_t result = 0;
    // Copied byte by byte because the raw view promises no alignment for an int32.
    std::memcpy(&result, value.data(), sizeof result);
    return result;
}

// Null stays null, and a target that is not a module becomes null too, so callers test one result
// for both cases.
ug_base* asModule(dsp_msg_target* target)
{
    return dynamic_cast<ug_base*>(target);
}
} // namespace

// ---------------------------------------------------------------------------
// Graph build

void MvAudioMaster::BuildDspGraph(TiXmlNode* document, const dsp_patch::PresetStates& presets)
{
    payload_pool::reserve(); // before any engine runs: the audio thread takes long values only from it
    TiXmlElement* element = dsp_patch::findRootContainer(document);
    if (!element)
        return;

    // The root is always a container, whatever its element says.
    Module_Info* description = CModuleFactory::Instance()->GetById(L"Container");
    // A null description or a build that yields something other than a container ends the build
    // with no root; the stray object is deleted here because nothing else owns it yet.
    ug_base* made = description ? description->BuildSynthOb() : nullptr;
    auto* root = dynamic_cast<ug_container*>(made);
    if (!root)
    {
        delete made;
        return;
    }
    // Ownership passes to the master before Setup runs; from here on the raw pointer is just a
    // shorthand.
    rootContainer_.reset(root);
    root->Setup(this, element);

    // The parameter set has to be loaded before the voice counts are read below; without it
    // hostControlInt would return the defaults.
    if (TiXmlElement* patchManager = element->FirstChildElement("PatchManager"))
        root->SetupPatchManager(patchManager, presets);

    IDspPatchManager* manager = root->get_patch_manager();
    if (root->isPolyphonic())
    {
        root->setVoiceReserveCount(
            hostControlInt(manager, HC_RESERVE_VOICES, root->Handle(), dsp_patch::defaultReserveVoices));
        root->setVoiceCount(hostControlInt(manager, HC_POLYPHONY, root->Handle(), dsp_patch::defaultPolyphony));
    }
    if (manager)
        manager->setupContainerHandles(root);

    // At the top level the root plays three parts: it receives the modules, supplies the parameter
    // set and is the parent for CPU figures.
    BuildModules(this, root, root, element, root, presets);
    root->BuildAutomationModules();

    // A negative snapshotTime means no timer. The timer has no patch element, hence the setup call
    // that takes none.
    if (snapshotTime >= 0)
    {
        Module_Info* timerDescription = CModuleFactory::Instance()->GetById(L"MV Snapshot Timer");
        if (ug_base* timer = timerDescription ? timerDescription->BuildSynthOb() : nullptr)
        {
            root->AddUG(timer);
            timer->SetupWithoutCug();
        }
    }

    // This has to follow BuildModules, since it searches the root's module list for the top
    // container, and precede the two passes below, so that they run over the wires it adds.
    if (shell_ && !shell_->isEditor())
        SetupVstIO();

    root->PostBuildStuff(true);
    root->PostBuildStuff_pass2();
}

// Builds one level of the patch and recurses for nested containers. New modules go into
// `container`, `patchContainer` is the one whose parameter set is in effect, and `timedBy` becomes
// their CPU parent. These differ for an expanded container: its modules join the outer container
// but are still timed by the nested one.
void MvAudioMaster::BuildModules(IMvAudioMaster* master, ug_container* container, ug_container* patchContainer,
                                 TiXmlElement* element, ug_base* timedBy, const dsp_patch::PresetStates& presets)
{
    if (TiXmlElement* modules = element->FirstChildElement("Modules"))
    {
        for (TiXmlElement* moduleElement = modules->FirstChildElement("Module"); moduleElement;
             moduleElement = moduleElement->NextSiblingElement("Module"))
        {
            const dsp_patch::ModuleElement read = dsp_patch::readModuleElement(moduleElement);
            Module_Info* description = CModuleFactory::Instance()->GetById(Utf8ToWstring(read.type));
            // A type the factory does not know is skipped and the rest of the patch still builds;
            // a wire to it is refused further down, when its handle finds no module.
            ug_base* module = description ? description->BuildSynthOb() : nullptr;
            if (!module)
                continue;
            // Both links are set before Setup runs, for plain modules and containers alike.
            module->patch_control_container = patchContainer;
            module->cpuParent = timedBy;

            // Both the type name and the actual class must say container; anything else takes the
            // plain path.
            auto* nested = read.type == "Container" ? dynamic_cast<ug_container*>(module) : nullptr;
            if (!nested)
            {
                container->AddUG(module);
                module->Setup(master, moduleElement);
                continue;
            }

            // The handle is set ahead of Setup because the parameter set is loaded first, and the
            // host controls below are looked up under this same id.
            nested->SetHandle(read.id);
            // Host controls come from the container's own parameter set when it has one, otherwise
            // from the enclosing one. The same choice is handed down to the modules inside.
            IDspPatchManager* inEffect = patchContainer->get_patch_manager();
            ug_container* patchContainerBelow = patchContainer;
            const bool ownParameters = read.hasPatchManager;
            if (ownParameters)
            {
                nested->SetupPatchManager(moduleElement->FirstChildElement("PatchManager"), presets);
                inEffect = nested->get_patch_manager();
                patchContainerBelow = nested;
            }

            const int32_t requested =
                hostControlInt(inEffect, HC_OVERSAMPLING_RATE, read.id, dsp_patch::defaultOversamplingRate);
            // The requested factor is weighed against the outer sample rate; a container that has
            // no master yet counts as not oversampled.
            const int32_t oversampling = container->AudioMaster()
                                             ? effectiveOversamplingFactor(requested, master,
                                                                           container->AudioMaster()->SampleRate())
                                             : 0;
            // A container with a parameter set of its own is never flattened: its automator
            // and parameters belong to it.
            const bool expand = read.expandInline != 0 && !ownParameters && oversampling < 1;

            // Three outcomes: 2 or more wraps the container in an oversampler, below 1 allows
            // expansion, and exactly 1 leaves an ordinary container. With the inline flag set and
            // no own parameters, a factor of 0 expands while a factor of 4 oversamples.
            if (oversampling >= 2)
            {
                // This call does the container's setup, voice counts and inner build itself, so
                // the steps below must not run for it as well.
                BuildOversampler(master, container, nested, moduleElement, patchContainer, patchContainerBelow,
                                 timedBy, ownParameters, oversampling,
                                 hostControlInt(inEffect, HC_OVERSAMPLING_FILTER, read.id,
                                                dsp_patch::defaultOversamplingFilter),
                                 presets);
                continue;
            }

            container->AddUG(nested);
            nested->Setup(container->AudioMaster(), moduleElement);
            if (nested->isPolyphonic())
            {
                nested->setVoiceReserveCount(
                    hostControlInt(inEffect, HC_RESERVE_VOICES, read.id, dsp_patch::defaultReserveVoices));
                nested->setVoiceCount(hostControlInt(inEffect, HC_POLYPHONY, read.id, dsp_patch::defaultPolyphony));
            }

            if (expand)
            {
                // Its pins, ties and wires stay; only its modules live one level up.
                nested->flags |= UgFlags::EXPANDED_CONTAINER;
                // The inner wires are also connected through the outer container. The post-build
                // steps below are skipped, as the nested container holds none of these modules.
                BuildModules(master, container, patchContainerBelow, moduleElement, nested, presets);
                continue;
            }

            if (IDspPatchManager* own = nested->get_patch_manager())
                own->setupContainerHandles(nested);
            BuildModules(master, nested, patchContainerBelow, moduleElement, nested, presets);
            // Runs after the recursion, when the container's modules and inner wires exist.
            nested->PostBuildStuff(true);
            if (ownParameters)
                nested->BuildAutomationModules();
        }
    }

    // Wires come after all modules of this level, including those in nested containers, because
    // they name modules by handle and may refer to one listed later.
    if (TiXmlElement* lines = element->FirstChildElement("Lines"))
    {
        for (TiXmlElement* lineElement = lines->FirstChildElement("Line"); lineElement;
             lineElement = lineElement->NextSiblingElement("Line"))
        {
            const dsp_patch::LineElement line = dsp_patch::readLine(lineElement);
            ug_base* from = asModule(HandleToObject(line.from));
            ug_base* to = asModule(HandleToObject(line.to));
            // An unknown module gives a null pin here. wireFault is asked only when both modules
            // exist, so it has to cope with a null pin itself; a null result from it means the
            // wire is good.
            UPlug* fromPin = from ? from->GetPlug(line.fromPin) : nullptr;
            UPlug* toPin = to ? to->GetPlug(line.toPin) : nullptr;
            if (const char* fault = !from || !to ? "names a module the patch does not build"
                                                 : ug_base::wireFault(fromPin, toPin))
            {
                refuseWire(line, fault);
                continue;
            }
            // A pin of no datatype never connects.
            if (!fromPin->HasValidDatatype() || !toPin->HasValidDatatype())
                continue;
            container->connect(fromPin, toPin);
        }
    }
}

// With 25 faulty wires, 20 are kept as text and the counter ends at 5, so memory use stays bounded
// however broken the patch is.
void MvAudioMaster::refuseWire(const dsp_patch::LineElement& line, const char* reason)
{
    // A damaged patch may hold thousands: the first few are named, the rest counted.
    constexpr size_t named = 20;
    if (refusedWires_.size() >= named)
    {
        ++refusedWiresUnnamed_;
        return;
    }
    refusedWires_.push_back("the wire from module " + std::to_string(line.from) + " pin " + std::to_string(line.fromPin) +
                            " to module " + std::to_string(line.to) + " pin " + std::to_string(line.toPin) + ", which " +
                            reason);
}

// Reads the list without clearing it, so a second call prints the same lines again.
void MvAudioMaster::printRefusedWires() const
{
    for (const std::string& wire : refusedWires_)
        std::fprintf(stderr, "DSP patch: refused %s\n", wire.c_str());
    if (refusedWiresUnnamed_ > 0)
        std::fprintf(stderr, "DSP patch: refused %d more damaged wires\n", static_cast<int>(refusedWiresUnnamed_));
}

// Builds an oversampled container. The oversampler takes the container's place in the outer graph
// and holds it inside; it also serves as the audio master for what is built within, while its own
// master stays the outer one.
void MvAudioMaster::BuildOversampler(IMvAudioMaster* master, ug_container* container, ug_container* nested,
                                     TiXmlElement* element, ug_container* patchContainer,
                                     ug_container* patchContainerBelow, ug_base* timedBy, bool ownParameters,
                                     int32_t factor, int32_t filterSetting, const dsp_patch::PresetStates& presets)
{
    auto* oversampler = new ug_oversampler;
    // The oversampler has no module element and so no id from the patch, which is why it gets a
    // temporary handle.
    master->AssignTemporaryHandle(oversampler);
    oversampler->patch_control_container = patchContainer;
    container->AddUG(oversampler);
    oversampler->setContainedContainer(nested);
    oversampler->audioMaster = container->AudioMaster();
    // The container is set up with the oversampler as its master, so the oversampler must already
    // hold it and know its own master.
    nested->Setup(oversampler, element);

    // This is the container's own parameter set when it has one, since patchContainerBelow is then
    // the container itself.
    IDspPatchManager* inEffect = patchContainerBelow->get_patch_manager();
    const int32_t containerHandle = nested->Handle();
    if (nested->isPolyphonic())
    {
        nested->setVoiceReserveCount(
            hostControlInt(inEffect, HC_RESERVE_VOICES, containerHandle, dsp_patch::defaultReserveVoices));
        nested->setVoiceCount(hostControlInt(inEffect, HC_POLYPHONY, containerHandle, dsp_patch::defaultPolyphony));
    }
    // The patch's pins follow the container's own.
    std::vector<TiXmlElement*> patchPins;
    // Only plugs that carry a Direction count as defined by the patch; other plug elements must be
    // left out or the count below would be off.
    if (TiXmlElement* plugs = element->FirstChildElement("Plugs"))
        for (TiXmlElement* pin = plugs->FirstChildElement("Plug"); pin; pin = pin->NextSiblingElement("Plug"))
            if (pin->Attribute("Direction"))
                patchPins.push_back(pin);
    // What remains after the patch's pins are the container's built-in ones: 10 plugs with 4 from
    // the patch leave 6. The comparison keeps the unsigned subtraction from wrapping when there
    // are fewer plugs than expected.
    oversampler->fixedPins = static_cast<int32_t>(nested->plugs.size() >= patchPins.size()
                                                      ? nested->plugs.size() - patchPins.size()
                                                      : 0);
    oversampler->Setup1(factor, filterSetting, false);

    // The j-th patch-defined pin's default goes to the j-th oversampler pin.
    for (size_t j = 0; j < patchPins.size(); ++j)
    {
        UPlug* outerPin = oversampler->GetPlug(static_cast<int>(j));
        // A pin without a Default attribute keeps the value it already has.
        if (const char* text = patchPins[j]->Attribute("Default"); outerPin && text)
            outerPin->SetDefault(text);
    }
    oversampler->cpuParent = timedBy;
    // Without a parameter set of its own, the container reaches the enclosing one through a proxy
    // on the oversampler.
    if (!ownParameters)
        oversampler->CreatePatchManagerProxy();
    if (IDspPatchManager* own = nested->get_patch_manager(); own && ownParameters)
        own->setupContainerHandles(nested);
    // The oversampler is passed as master, so plain modules inside are set up against it rather
    // than the outer master. Setup2 follows once they exist.
    BuildModules(oversampler, nested, patchContainerBelow, element, nested, presets);
    oversampler->Setup2(true);
    if (ownParameters)
        nested->BuildAutomationModules();
}

// Connects the top container's audio and MIDI pins to the host's input and output modules. It does
// nothing when the root has no voice or no container in it.
void MvAudioMaster::SetupVstIO()
{
    ug_container* root = rootContainer_.get();
    if (!root || root->empty())
        return;

    // The plug-in's top container: the first container (or oversampler) of the prototype voice.
    ug_base* top = nullptr;
    ug_container* topContainer = nullptr;
    // `top` is the module whose pins face the root, `topContainer` the one that holds the
    // parameters. They are the same for a plain container and differ when an oversampler wraps it.
    for (ug_base* module : root->front()->UGList)
    {
        if (auto* container = dynamic_cast<ug_container*>(module))
        {
            top = module;
            topContainer = container;
            break;
        }
        if (auto* oversampler = dynamic_cast<ug_oversampler*>(module); oversampler && oversampler->containedContainer())
        {
            top = module;
            topContainer = oversampler->containedContainer();
            break;
        }
    }
    if (!top)
        return;
    // Recorded before the I/O modules are made, so it is set even if one of them cannot be
    // created.
    rootParameterSet_ = topContainer->get_patch_manager();

    ug_base* output = ug_container::CreateHelper(L"VST Output", root);
    ug_base* input = ug_container::CreateHelper(L"VST Input", root);
    if (auto* out = dynamic_cast<ISpecialIoModuleAudioOut*>(output))
        audioOut_ = out;
    if (auto* in = dynamic_cast<ISpecialIoModuleAudioIn*>(input))
        audioIn_ = in;
    // Both modules are needed for wiring; with one missing, no pin is touched.
    if (!output || !input)
        return;

    // The sources let go first, while the pin's list is still there to walk; then the pin's own
    // list is emptied.
    auto disconnectInput = [](UPlug* pin) {
        for (UPlug* source : pin->connections)
            source->DisConnect(pin);
        pin->connections.clear();
    };

    // A copy, so that the loop stays valid if wiring changes the module's pin list.
    const std::vector<UPlug*> pins = top->plugs;
    for (UPlug* pin : pins)
    {
        if (pin->DataType == DT_AUDIO)
        {
            if (pin->Direction == DR_OUT)
            {
                // Each audio output gets a new pin on the host module, in the order of the
                // container's pins, so that order sets the channel order. The buffer is created
                // before the wire is made.
                auto* hostInput = new UPlug(output, DR_IN, DT_AUDIO);
                output->AddPlug(hostInput);
                hostInput->CreateBuffer();
                root->connect(pin, hostInput);
            }
            else
            {
                auto* hostOutput = new UPlug(input, DR_OUT, DT_AUDIO);
                input->AddPlug(hostOutput);
                hostOutput->CreateBuffer();
                // Existing sources are removed first, so the host becomes the pin's sole source.
                disconnectInput(pin);
                root->connect(hostOutput, pin);
            }
        }
        else if (pin->DataType == DT_MIDI)
        {
            // MIDI uses the named pins the host modules already have, so several MIDI pins share
            // one. An input keeps its old wires when no "MIDI Out" pin is found.
            if (pin->Direction == DR_OUT)
            {
                if (UPlug* midiIn = output->GetPlug(L"MIDI In"))
                    root->connect(pin, midiIn);
            }
            else if (UPlug* midiOut = input->GetPlug(L"MIDI Out"))
            {
                disconnectInput(pin);
                root->connect(midiOut, pin);
            }
        }
    }
}

void MvAudioMaster::ApplyPinDefaultChanges(const PinDefaultChanges& changes)
{
    for (const auto& [key, text] : changes)
    {
        // The key holds the module handle in its upper 32 bits and the pin index in the lower:
        // 0x0000000700000002 is pin 2 of module 7. The unsigned cast keeps the shift from dragging
        // in a sign bit.
        const auto moduleHandle = static_cast<int32_t>(static_cast<uint64_t>(key) >> 32);
        const auto index = static_cast<uint32_t>(static_cast<uint64_t>(key) & 0xffffffffu);
        ug_base* module = asModule(HandleToObject(moduleHandle));
        // An index above INT_MAX would turn negative in the cast below. Changes for modules that
        // no longer resolve are dropped.
        if (!module || index > static_cast<uint32_t>(INT_MAX))
            continue;
        if (UPlug* pin = module->GetPlug(static_cast<int>(index)))
            pin->SetDefault2(text.c_str());
    }
}

void MvAudioMaster::notePresetContainer(ug_container* container)
{
    // Keeps each container once, in order of first registration, so a state is not written twice.
    if (std::find(presetContainers_.begin(), presetContainers_.end(), container) == presetContainers_.end())
        presetContainers_.push_back(container);
}

void MvAudioMaster::getPresetsState(dsp_patch::PresetStates& states, bool engineState)
{
    for (ug_container* container : presetContainers_)
    {
        // Containers that share an enclosing parameter set are passed over; that set is saved by
        // the container owning it. Results are appended, so the caller's existing entries stay.
        if (!container->has_own_patch_manager())
            continue;
        IDspPatchManager* manager = container->get_patch_manager();
        std::string text;
        manager->getPresetState(text, engineState);
        states.emplace_back(container->Handle(), std::move(text));
    }
}

void MvAudioMaster::setPresetsState(const dsp_patch::PresetStates& states)
{
    for (const auto& [owner, text] : states)
    {
        // The handle may no longer resolve, or may name something other than a container; either
        // way the state is skipped.
        auto* container = dynamic_cast<ug_container*>(HandleToObject(owner));
        if (container && container->has_own_patch_manager())
            container->get_patch_manager()->setPresetState(text, false);
    }
}

void MvAudioMaster::RegisterBypassableModule(ug_base* module)
{
    bypassableModules_.push_back(module);
}

void MvAudioMaster::CleanupBypassableModules()
{
    // A module that takes itself out deletes itself: take the clone chain before asking.
    std::vector<ug_base*> chain;
    for (ug_base* module : bypassableModules_)
    {
        chain.clear();
        // The length limit ends the walk even if the clone links form a loop.
        for (ug_base* each = module; each && chain.size() < 4096; each = each->m_next_clone)
            chain.push_back(each);
        // Read before any module is asked, since the first may delete itself. A polyphonic chain
        // of three is numbered 1, 2, 3; a single monophonic module gets 0.
        int voice = (module->flags & UgFlags::POLYPHONIC) ? 1 : 0;
        for (ug_base* each : chain)
            each->BypassRedundentModules(voice++);
    }
    // The list may now point at deleted modules, so it must not survive this pass.
    bypassableModules_.clear();
}

