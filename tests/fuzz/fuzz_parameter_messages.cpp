// fuzz-links: engine
// GUI-to-engine records for a parameter ("ppc", "CCID", "CCSX", "GRAB", "meta")
// as they come out of the ring: any payload leaves every type of parameter
// readable, and its report still fits the length it asked for.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <tinyxml.h>

#include "engine/MessageIds.h"
#include "engine/dsp_patch_parameter_base.h"
#include "foundation/my_streams.h"
#include "fuzz/FuzzStartup.h"

namespace
{
// data[0] picks from this table by remainder, so adding or moving an entry changes which parameter
// a saved input reaches.
const char* const elements[] = {
    "<Parameter DataType=\"19\"/>", "<Parameter DataType=\"20\"/>", "<Parameter DataType=\"21\"/>",
    "<Parameter DataType=\"22\" isPolyphonic=\"1\" VoiceCount=\"128\"/>", "<Parameter DataType=\"23\"/>",
    "<Parameter DataType=\"24\"/>", "<Parameter DataType=\"28\" isPolyphonic=\"1\" VoiceCount=\"128\"/>",
    "<Parameter DataType=\"30\"/>",
};
constexpr int32_t ids[] = {engine_messages::parameterChange, engine_messages::controllerId,
                           engine_messages::controllerSysex, engine_messages::grab, engine_messages::metadata};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes choose the parameter and the record id. A shorter input has neither, and
    // size - 2 below would wrap around; exactly two bytes give an empty payload.
    if (size < 2)
        return 0;
    // The table has eight entries, so a first byte of 11 gives index 3, the polyphonic DataType
    // 22.
    const char* element = elements[data[0] % (sizeof elements / sizeof elements[0])];
    const int32_t id = ids[data[1] % (sizeof ids / sizeof ids[0])];

    TiXmlDocument document;
    document.Parse(element);
    auto parameter = dsp_patch_parameter_base::create(std::atoi(document.RootElement()->Attribute("DataType")));
    parameter->Initialize(document.RootElement());

    vorn::hosting::memory_input_stream stream(std::span<const uint8_t>(data + 2, size - 2));
    parameter->OnUiMsg(id, stream);
    for (int32_t slot = 0; slot < parameter->slotCount(); ++slot)
        parameter->UpdateUI(false, slot);

    const int32_t length = parameter->queryQueMessageLength(0);
    // The buffer holds the announced length plus 12 bytes more: a length of 4 makes a 16-byte
    // buffer.
    std::vector<uint8_t> report(static_cast<size_t>(length) + 12);
    vorn::hosting::memory_output_stream out(report);
    parameter->getQueMessage(out, length);
    // The position must match exactly, so a report that stops short of its announced length traps
    // just like one that runs over it.
    if (out.failed() || out.position() != report.size())
        __builtin_trap();
    return 0;
}
