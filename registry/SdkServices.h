#pragma once

// What the module database needs of the module SDK, which sits above it: the
// engine wrappers around SDK module objects and the descriptions of kinds held
// in plug-in files. The SDK installs them at start-up (CModuleFactory::setSdkServices);
// until then, or without an SDK (tests install doubles), those paths make nothing.

#include <cstdint>
#include <string>

#include "foundation/vorn_module_api.h"
#include "foundation/vorn_processor_api.h"

class ug_base;
class Module_Info;
class Module_Info3_base;
class PluginHolder;

struct SdkServices
{
    /// A new older-interface wrapper (ug_plugin3) around `plugin`; it keeps a reference of its own.
    /// `hostFace` receives the wrapper's host face, which the registry hands to the plug-in with setHost.
    ug_base* (*wrapPlugin2)(Module_Info* description, vorn::IMpPlugin2* plugin, vorn::IVornHost*& hostFace) = nullptr;
    /// A new current-interface wrapper (ug_vorn) around `processor`; it keeps a reference of its own.
    ug_base* (*wrapProcessor)(Module_Info* description, vorn::api::IProcessor* processor) = nullptr;
    /// A new description of a kind whose code is in the plug-in file `file` (Module_Info3), not yet read.
    Module_Info3_base* (*newPluginFileDescription)(const std::wstring& file, const std::wstring& group) = nullptr;
    /// The plug-in holder of a description that newPluginFileDescription made (a Module_Info3); null for any other.
    PluginHolder* (*pluginHolderOf)(Module_Info* description) = nullptr;
};
