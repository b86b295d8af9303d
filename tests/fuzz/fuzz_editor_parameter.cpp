// fuzz-links: parameters
// What reaches an editor-side parameter from outside: engine records ("ppc",
// "ppca", "lern") and project-file "param" elements. Any bytes leave every kind
// readable and its patch memory in shape.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <tinyxml2.h>

#include "foundation/my_streams.h"
#include "fuzz/FuzzStartup.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter.h"
#include "registry/InterfaceObject.h"

namespace
{
// Builds a parameter from the selector's bits: the low four pick the datatype, 0x10 makes it
// polyphonic and 0x20 makes it ignore program changes. For example 0x39 gives 9 % 7 = 2, DT_BOOL,
// with both options on. The manager is passed on by address, so it has to outlive the result.
std::unique_ptr<PatchParameter_base> makeKind(uint8_t selector, CPatchManager& manager)
{
    parameter_description description;
    description.flags = parameter_description::PERSISTANT | ((selector & 0x10) ? parameter_description::POLYPHONIC : 0);
    static const uint8_t datatypes[] = {DT_ENUM, DT_TEXT, DT_BOOL, DT_FLOAT, DT_INT, DT_BLOB, DT_STRING_UTF8};
    description.datatype = datatypes[(selector & 0x0f) % sizeof datatypes];
    std::unique_ptr<PatchParameter_base> parameter = makeModuleParameter(nullptr, description);
    parameter->setIgnoreProgramChange((selector & 0x20) != 0);
    parameter->setPatchManager(&manager);
    parameter->InitializePatchMemory(true);
    return parameter;
}

// Record ids are four ASCII characters packed with the first in the highest byte; "ppc" is filled
// up with a zero byte.
constexpr int32_t ids[] = {0x70706300, 0x70706361, 0x6c65726e};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Declared before the parameter, so it is destroyed after it.
    CPatchManager manager(nullptr);
    std::unique_ptr<PatchParameter_base> parameter = makeKind(data[0], manager);
    const std::span<const uint8_t> rest(data + 2, size - 2);

    // The top bit of the second byte chooses the XML route. Without it the byte modulo three picks
    // the record id, so 0x05 sends "lern".
    if (data[1] & 0x80)
    {
        tinyxml2::XMLDocument document;
        const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());
        // A text holding only a comment parses well yet has no root element, hence the second
        // test.
        if (document.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS && document.RootElement())
            parameter->Import(document.RootElement(), EXPORT_DOCUMENT);
    }
    else
    {
        vorn::hosting::memory_input_stream stream(rest);
        parameter->OnDspMsg(ids[data[1] % 3], stream);
    }

    // Steps of 17 sample the voices instead of reading each one: 128 voices would take eight
    // reads, 0 to 119.
    for (int32_t voice = 0; voice < parameter->getVoiceCount(); voice += 17)
        (void)parameter->ToXmlStringSafe(voice, parameter->getPatchCount() - 1, -1);
    (void)parameter->vst_getValueAsText();
    tinyxml2::XMLDocument out;
    parameter->Export(out.NewElement("Parameters"), EXPORT_DOCUMENT);
    return 0;
}
