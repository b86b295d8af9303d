#pragma once

// Records and factory types with which built-in modules register their kinds in
// the module database. The records are constant data of the modules (or filled in
// a callback); the database copies what it keeps.

#include <cstddef>
#include <cstdint>

#include "foundation/vorn_api.h"
#include "registry/InterfaceObject.h"

class ug_base;
class Module_Info;
class CDocOb;

/// Creates a new engine module of a kind; the caller owns it.
using DspFactory = ug_base* (*)();
/// Creates the document object of a kind (accepted when registering from code, not kept).
using DocObjectFactory = CDocOb* (*)(Module_Info*);

/// Static description of a kind with its pins in an array (flags get 0x100 added).
struct module_description_dsp
{
    const char* id = nullptr;         ///< UTF-8 module id
    int32_t name = 0;                 ///< legacy name number; negative: the record has no legacy numbers
    int32_t category = 0;             ///< legacy group number
    DspFactory ug_create = nullptr;
    int32_t flags = 0;
    const pin_description* pins = nullptr;
    int32_t pin_count = 0;
};

/// The same with two fields that registering does not read; pins with flag 0x400 become GUI pins of code.
struct module_description_internal
{
    int32_t unused_before_id = 0;
    const char* id = nullptr;
    int32_t name = 0;
    int32_t category = 0;
    int32_t unused_before_factory = 0;
    DspFactory ug_create = nullptr;
    int32_t flags = 0;
    const pin_description* pins = nullptr;
    int32_t pin_count = 0;
};

/// Filled by a module's description callback; the name may start with a group path ("Group/Sub/Name").
struct module_description
{
    const char* id = nullptr;
    const wchar_t* name = nullptr;
    int32_t flags = 0;
};

/// Fills `record` with the kind's id, name and flags.
using ModuleDescriptionFunction = void (*)(module_description& record);
/// Fills the pin at `index`; false when the kind has no pin there.
using PinDescriptionFunction = bool (*)(int32_t index, pin_description& record);

/// Factory of one part (plug-in subtype) of a kind, for the older or the current module interface.
struct PluginFactory
{
    PluginFactory() = default;
    PluginFactory(std::nullptr_t) {}
    PluginFactory(vorn::IMpUnknown* (*factory)()) : older(factory) {}
    PluginFactory(vorn::api::IUnknown* (*factory)()) : current(factory) {}

    bool empty() const { return !older && !current; }

    vorn::IMpUnknown* (*older)() = nullptr;
    vorn::api::IUnknown* (*current)() = nullptr;
};
