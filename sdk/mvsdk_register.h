#pragma once
// Static registrars of built-in modules written to the older SDK: a module
// file registers its kind from a namespace-scope initialiser, e.g.
//     const bool registered = mvsdk::Register<MyModule>::withXml(R"XML(<PluginList>...)XML");
// The module database is ready for such initialisers in any order.

#include "foundation/vorn_gui_module_api.h"
#include "registry/UgDatabase.h"
#include "sdk/mp_sdk_audio.h"

#include <type_traits>

namespace mvsdk {

/// Registers the part of a module kind that `Module` implements: an audio part
/// (derived from MpPluginBase, plug-in subtype 0) or a GUI part (subtype 2).
template <class Module>
struct Register {
    /// The plug-in subtype of `Module`.
    static constexpr int subType = std::is_base_of_v<MpPluginBase, Module> ? 0 : 2;

    /// A new `Module` with one reference, through its root face. [engine-build thread, GUI thread]
    static vorn::IMpUnknown* create() {
        Module* module = new Module;
        if constexpr (std::is_base_of_v<MpPluginBase, Module>)
            return static_cast<vorn::IMpPlugin*>(module);
        else if constexpr (std::is_base_of_v<vorn::IMpUserInterface2B, Module>)
            // Drawing parts have a second root (their graphics face); the host starts from the GUI-part one.
            return static_cast<vorn::IMpUserInterface2B*>(module);
        else
            return static_cast<vorn::IMpUnknown*>(module);
    }
    /// Enters the kind from its UTF-8 description XML with create(); true when registered. [before main]
    static bool withXml(const char* xml) { return RegisterPluginWithXml_lib(subType, xml, &create) == 0; }
    /// Attaches create() to the kind described elsewhere under `id`; true when attached. [before main]
    static bool withId(const wchar_t* id) { return RegisterPlugin_lib(subType, id, &create) == 0; }
};

}  // namespace mvsdk
