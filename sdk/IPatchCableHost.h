#pragma once
// What the hidden patch-cable notifier asks of its host: the canvas that draws
// the container's patch cables. The notifier finds it behind its host object
// with `of`, so modules never name editor classes.

#include "foundation/vorn_api.h"

#include <cstdint>

class IPatchCableHost {
public:
    /// The container's patch-cable list text changed: its bytes and size. [GUI thread]
    virtual void OnPatchCablesUpdate(const void* data, std::int32_t size) = 0;

    /// The face behind a host object, or null when it offers none. No reference is added. [GUI thread]
    static IPatchCableHost* of(vorn::IMpUnknown* host) { return dynamic_cast<IPatchCableHost*>(host); }

protected:
    ~IPatchCableHost() = default;
};
