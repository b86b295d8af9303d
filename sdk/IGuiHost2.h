#pragma once

// How GUI code (GUI modules, module controllers, the properties panel) reads,
// writes and watches the parameters of a container: the patch manager's host
// interface, its parameter iterator and the observer it calls back. The patch
// manager implements it; GUI modules see only this interface.

#include <cstdint>
#include <string>

#include "foundation/RawView.h"

class PatchParameter_base;

namespace vorn
{
class IMpController;
}
namespace MV2
{
class IPresenter;
}

namespace vorn::api
{
/// Told about every field a parameter of the host changes.
class IParameterObserver
{
public:
    virtual ~IParameterObserver() = default;
    /// One field of the parameter with that handle, for one voice. // [GUI thread]
    virtual int32_t setParameter(int32_t handle, int32_t field, int32_t voice, int32_t size, const uint8_t* data) = 0;
};
} // namespace vorn::api

/// A walk over the parameters that belong to one module or container.
class IGuiHostParameterIterator
{
public:
    /// To the first qualifying parameter; 0. // [GUI thread]
    virtual int32_t First() = 0;
    /// To the next qualifying parameter; 0. // [GUI thread]
    virtual int32_t Next() = 0;
    /// Whether the walk is past the last parameter; 0. // [GUI thread]
    virtual int32_t IsDone(bool* done) = 0;
    /// The parameter at the position. // [GUI thread]
    virtual PatchParameter_base* Current() = 0;
    /// Deletes the iterator; 0. // [GUI thread]
    virtual int32_t Release() = 0;

protected:
    virtual ~IGuiHostParameterIterator() = default;
};

class IGuiHost2
{
public:
    virtual int32_t RegisterGui2(vorn::api::IParameterObserver* observer) = 0;
    virtual int32_t UnRegisterGui2(vorn::api::IParameterObserver* observer) = 0;
    virtual RawView getParameterValue(int32_t handle, int32_t field, int32_t voice) = 0;
    virtual int32_t setParameterValue(RawView value, int32_t handle, int32_t field, int32_t voice) = 0;
    virtual int32_t initializeGui(vorn::api::IParameterObserver* observer, int32_t handle, int32_t field) = 0;
    virtual int32_t sendSdkMessageToAudio(int32_t handle, int32_t id, int32_t size, const void* data) = 0;
    virtual int32_t getParameterHandle(int32_t moduleHandle, int32_t parameterId) = 0;
    virtual int32_t getParameterModuleAndParamId(int32_t handle, int32_t* moduleHandle, int32_t* parameterId) = 0;
    virtual int32_t resolveFilename(const wchar_t* name, int32_t capacity, wchar_t* result) = 0;
    virtual int32_t getController(int32_t moduleHandle, vorn::IMpController** controller) = 0;
    virtual void serviceGuiQueue() = 0;
    /// Loads a native preset file; nothing by default. // [GUI thread]
    virtual void LoadNativePresetFile(std::string file) { (void)file; }
    virtual void setMainPresenter(MV2::IPresenter* presenter) = 0;
    virtual void undoTransanctionStart() = 0;
    virtual void undoTransanctionEnd() = 0;

protected:
    virtual ~IGuiHost2() = default;
};
