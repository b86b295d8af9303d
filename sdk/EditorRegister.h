#pragma once
// Static registrar of a built-in GUI object of the current interface:
//     const bool registered = vorn::Register<MyEditor>::withXml(R"XML(<PluginList>...)XML");
// It enters the kind under plug-in subtype 2.

#include "sdk/PluginEditor.h"
#include "sdk/vorn_processor.h"

#include <new>
#include <type_traits>

namespace vorn {

template <class Module>
struct Register<Module, false> {
    static_assert(std::is_base_of_v<editor::PluginEditorBase, Module>, "an editor derives from PluginEditorBase");

    /// A new default-constructed `Module` with one reference, its pins enrolled; null when it cannot be
    /// made. [GUI thread]
    static api::IUnknown* create() noexcept {
        Module* module = nullptr;
        try {
            module = new Module;
        } catch (...) {
        }
        // Pins made after this belong to no editor.
        editor::PluginEditorBase::endConstruction();
        return module ? static_cast<api::IEditor*>(module) : nullptr;
    }
    /// Enters the kind from its UTF-8 description XML with create(); true when registered. [before main]
    static bool withXml(const char* xml) { return RegisterPluginWithXml(2, xml, &create) == 0; }
};

}  // namespace vorn
