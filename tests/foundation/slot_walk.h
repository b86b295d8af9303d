#pragma once
// Reading an interface's table of slots the way a plug-in file compiled on its
// own sees it.
//
// Under the Itanium C++ ABI that GCC follows on x86-64, an object of a class
// with virtual operations starts with a pointer to its table; the table holds
// one plain function pointer per slot, in declaration order (bases first),
// and each function takes the object as its first argument. Reading that
// table and calling through it is what C code or another compiler does with
// these interfaces. slotNames calls every slot with the object alone: test
// objects whose operations only note their own name (and never read their
// other arguments) are reached that way, under the x86-64 calling convention,
// without touching the missing arguments.

#include "foundation/vorn_api.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace slot_walk {

/// The name the last recording operation noted.
inline const char* lastCall = nullptr;

/// What a recording operation does: notes its name, returns 0.
inline vorn::ReturnCode note(const char* name) {
    lastCall = name;
    return 0;
}

/// The table of an object's face.
inline void* const* slotTable(const void* object) {
    return *static_cast<void* const* const*>(object);
}

/// The names noted by calling the first `count` slots of `object`'s table.
template <class Interface>
std::vector<std::string> slotNames(Interface* object, std::size_t count) {
    using AnySlot = void (*)(void*);
    std::vector<std::string> names;
    for (std::size_t slot = 0; slot < count; ++slot) {
        lastCall = nullptr;
        reinterpret_cast<AnySlot>(slotTable(object)[slot])(object);
        names.emplace_back(lastCall != nullptr ? lastCall : "?");
    }
    return names;
}

/// One table pointer and nothing else: no data, no destructor slots.
template <class... Interfaces>
constexpr bool pureInterfaces = ((std::is_abstract_v<Interfaces> && sizeof(Interfaces) == sizeof(void*) &&
                                  !std::has_virtual_destructor_v<Interfaces>) && ...);

/// The root slots followed by `rest`.
inline std::vector<std::string> rootThen(std::vector<std::string> rest) {
    std::vector<std::string> names{"queryInterface", "addRef", "release"};
    names.insert(names.end(), rest.begin(), rest.end());
    return names;
}

}  // namespace slot_walk
