// fuzz-links: engine_test_harness modules
// A DSP patch as the engine reads it: parsed, built into a real audio master with the
// modules the program has, opened and run for a few blocks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tinyxml.h>

#include "engine/MvException.h"
#include "engine/TinyXmlText.h"
#include "engine/harness/EngineHarness.h"
#include "fuzz/DspPatchBounds.h"
#include "fuzz/FuzzStartup.h"

namespace
{
struct Census
{
    int modules = 0;
    bool writesFiles = false;
};

// The recorder writes where its patch says: no fuzzed patch may name a file to write.
void takeCensus(const TiXmlNode* node, Census& census)
{
    for (const TiXmlElement* element = node->FirstChildElement(); element; element = element->NextSiblingElement())
    {
        if (element->ValueStr() == "Module")
            ++census.modules;
        const char* type = element->Attribute("Type");
        if (type && std::strstr(type, "Recorder"))
            census.writesFiles = true;
        takeCensus(element, census);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    if (!parseTinyXml(document, text))
        return 0;
    Census census;
    takeCensus(&document, census);
    if (census.writesFiles || census.modules > fuzz::maxPatchModules)
        return 0;

    // A few blocks need a few service records and small queues: the harness's defaults (for long
    // runs) cost more to allocate and clear than building and running most patches.
    engine_test::EngineHarness engine(44100.0f, 64, LatencyNone, 16, 1 << 14);
    try
    {
        if (!engine.build(text))
            return 0; // a feedback loop: nothing to run
    }
    catch (const MvException&)
    {
        return 0; // the runtime ends such a build as failed
    }
    engine.open();
    for (int block = 0; block < 4; ++block)
        engine.process(64);
    (void)engine.shell().takeGuiRecords();
    return 0;
}
