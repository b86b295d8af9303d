#pragma once

// An object that mirrors a parameter (a module's GUI part, a pin bound to a host
// control): the parameter tells it the new bytes of every field that changes.

#include <cstdint>

class IPluginGui
{
public:
    /// A field of the parameter with that handle now holds these bytes. // [GUI thread]
    virtual void OnParamUpdateFromHost(int32_t handle, int32_t field, int32_t voice, const void* data, int32_t size) = 0;

protected:
    ~IPluginGui() = default;
};
