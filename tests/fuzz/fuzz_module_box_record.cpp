// fuzz-links: editor
// A structure-view module record as the box reads it: the "Pins" list (ids,
// copies of the spare pin, container pins, renames) comes from files. Any
// record gives a box that measures, arranges and finds its pins without
// reading past its list or growing without end.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/json.h>

#include "editor/ModuleViewStruct.h"
#include "fuzz/FuzzStartup.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
const wchar_t* const kKind = L"Fuzz Box Kind";

void registerKind()
{
    CModuleFactory* registry = CModuleFactory::Instance();
    if (registry->GetById(kKind) != nullptr)
        return;
    auto* description = new Module_Info(kKind);
    const struct
    {
        int id;
        EDirection direction;
        int32_t flags;
    } pins[] = {{0, DR_IN, 0}, {1, DR_OUT, IO_FLAGS::PRIVATE}, {2, DR_IN, IO_FLAGS::AUTO_DUPLICATE}};
    for (const auto& p : pins)
    {
        pin_description2 record;
        record.direction = p.direction;
        record.flags = p.flags;
        record.name = L"pin";
        description->dspPins[p.id] = new InterfaceObject(p.id, record);
    }
    registry->RegisterModule(description);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (registerKind(), true);
    (void)registered;

    Json::Value record;
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    std::string errors;
    const auto* text = reinterpret_cast<const char*>(data);
    try
    {
        // The reader raises past its nesting limit: such bytes are not a record at all.
        if (!std::unique_ptr<Json::CharReader>(builder.newCharReader())->parse(text, text + size, &record, &errors))
            return 0;
    }
    catch (const Json::Exception&)
    {
        return 0;
    }
    if (!record.isObject())
        return 0;
    record["type"] = "Fuzz Box Kind";

    std::map<int, MV2::ModuleView*> views;
    MV2::ModuleViewStruct box(&record, nullptr, views);
    vorn::drawing::Size desired{};
    box.measure({1000.0f, 1000.0f}, &desired);
    box.arrange({0.0f, 0.0f, desired.width, desired.height});
    const int count = static_cast<int>(box.pins.size());
    for (int pin = -1; pin <= count; ++pin)
    {
        box.getConnectionPoint(MV2::CableType::StructureCable, pin);
        box.getPinDatatype(pin);
        box.getPinGuiType(pin);
    }
    box.getPinUnderMouse({2.0f, 5.0f});
    box.hitTestFuzzy(0, {desired.width + 3.0f, 6.0f});
    return 0;
}
