/*
 * Readies a document for export: parameters are numbered each time, the plug-in identity is made
 * once. preExport takes the first container as the plug-in, and a non-empty vst_dll_name means the
 * identity is already set and ends the work early. The four-character code and the class ids draw
 * from one shared random engine.
 */
#include "export/ExportPreparation.h"

#include <array>
#include <random>
#include <string_view>

#include "pluginterfaces/base/funknown.h"

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "parameters/CPatchManager.h"

namespace
{
// Seeded from the system so that users exporting on their first run do not draw the same code.
std::mt19937_64& generator()
{
    // A function-local static, so the seeding runs once, on the first draw, and later draws
    // continue the same sequence.
    static std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

std::string randomClassId()
{
    std::uniform_int_distribution<uint32_t> word;
    Steinberg::FUID id(word(generator()), word(generator()), word(generator()), word(generator()));
    char text[40] = {};
    id.toRegistryString(text);
    return text;
}
} // namespace

void reGenerateUUID(CMorvalentDocBase* document)
{
    std::string processor = randomClassId();
    std::string controller = randomClassId();
    // Redrawn until different, since a host finds the processor and the controller by their class
    // ids.
    while (controller == processor)
        controller = randomClassId();
    document->vst_processor_id = processor;
    document->vst_controller_id = controller;
}

void preExport(CMorvalentDocBase* document)
{
    CContainer* container = document->GetFirstContainer();
    if (!container)
        return;
    // Comes before the early return below, so that parameters added after the first export get
    // numbers too.
    if (CPatchManager* parameters = container->get_patch_manager())
        parameters->ExportAssignParamIndexes(EXPORT_PLUGIN_PARAMETERS);
    if (!document->vst_dll_name.empty())
        return;

    document->vst_dll_name = container->GetName();
    document->vst_product = document->vst_dll_name;

    const bool midiIn = container->GetPlug(DR_IN, DT_MIDI, 0) != nullptr;
    const bool secondAudioOut = container->GetPlug(DR_OUT, DT_AUDIO, 1) != nullptr;
    if (secondAudioOut)
    {
        document->vst_flags |= 2;
        if (!midiIn)
            document->vst_mono_use_ok = true;
    }
    if (midiIn)
        document->vst_flags |= 1;

    // An existing code is kept, and the class ids with it; the ids are redrawn together with a new
    // code.
    if (document->vst_4char_id.empty())
    {
        static constexpr std::wstring_view alphabet =
            L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        std::wstring code;
        for (int i = 0; i < 4; ++i)
            code += alphabet[pick(generator())];
        document->vst_4char_id = code;
        reGenerateUUID(document);
    }
    document->SetModified(true);
}
