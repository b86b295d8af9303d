#pragma once
// The entry point of a module plug-in file and the factories it hands out, of
// both interface generations. Plug-in files are compiled apart from the
// program, so every slot order here is a binary contract: never insert, remove
// or reorder a slot.
//
// The host calls MP_GetFactory with the address of a null pointer every time it
// needs the factory (each module created, each scan). The file stores a factory
// object with one reference, which now belongs to the caller, who releases it
// when done; it may hand out the same object every time. The result is not
// examined: a null pointer means no factory.
//
// Every create call makes the part `subType` of a module kind: 0 the audio part
// (the object the engine runs), 1 and 2 the two kinds of GUI part. It stores the
// new object, with one reference for the caller, and returns 0; any other result,
// or a null object, creates nothing. For sub-type 0 the host asks the object for
// a module interface, keeps that and releases its reference to the object.
//
// The engine-build thread is the GUI thread for the first build of a run and
// the rebuild thread for a hot swap.

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

/// Exported unmangled by every module plug-in file: stores the file's factory
/// in *out, or leaves it null. A definition after this declaration is exported
/// even when the file hides its other symbols.
extern "C" __attribute__((visibility("default"))) std::int32_t MP_GetFactory(void** out);

/// The entry point as the loader finds it.
using MP_GetFactoryFunc = decltype(&MP_GetFactory);

namespace vorn {

/// Factory of an older-interface file, first version.
class IMpFactory : public IMpUnknown {
public:
    /// Creates the part `subType` of the kind `moduleId` (wide text), handing it
    /// `host` at once: a first-version module has no setHost.
    /// [engine-build thread for sub-type 0, else GUI thread]
    virtual ReturnCode createInstance(const wchar_t* moduleId, std::int32_t subType, IMpUnknown* host,
                                      void** returnInterface) = 0;
    /// Reserved. The host never calls it; the slot only has to exist.
    virtual ReturnCode reserved() = 0;

    /// MP_IID_FACTORY
    static constexpr MpGuid guid = MP_IID_FACTORY;

protected:
    ~IMpFactory() = default;
};

/// Factory of an older-interface file, second version.
class IMpFactory2 : public IMpFactory {
public:
    /// As createInstance, without a host: a second-version module gets it
    /// through setHost right after creation.
    /// [engine-build thread for sub-type 0, else GUI thread]
    virtual ReturnCode createInstance2(const wchar_t* moduleId, std::int32_t subType, void** returnInterface) = 0;

    /// MP_IID_FACTORY2
    static constexpr MpGuid guid = MP_IID_FACTORY2;

protected:
    ~IMpFactory2() = default;
};

/// Factory of a shell plug-in file: one file holding many module kinds whose
/// descriptions it makes itself. Its modules are created through the
/// IMpFactory2 face; the host never calls the inherited slots through this one.
class IMpShellFactory : public IMpFactory2 {
public:
    /// Module-description XML (a PluginList of Plugin elements, or a ShellPlugin
    /// document) for `index` 0, 1, 2 ...; non-zero past the last. [GUI thread]
    virtual ReturnCode getModuleXmlByIndex(std::int32_t index, IString* xml) = 0;
    /// The full description XML of the kind `moduleId`, for a kind the scan kept
    /// only as a summary. [GUI or engine-build thread, on first use]
    virtual ReturnCode getModuleXmlById(const wchar_t* moduleId, IString* xml) = 0;

    /// MP_IID_SHELLFACTORY
    static constexpr MpGuid guid = MP_IID_SHELLFACTORY;

protected:
    ~IMpShellFactory() = default;
};

}  // namespace vorn

namespace vorn::api {

/// Factory of a current-interface file. Module ids are UTF-8.
class IPluginFactory : public IUnknown {
public:
    /// Creates the part `subType` of the kind `moduleId`.
    /// [engine-build thread for sub-type 0, else GUI thread]
    virtual ReturnCode createInstance(const char* moduleId, std::int32_t subType, void** returnInterface) = 0;
    /// As IMpShellFactory::getModuleXmlByIndex, for the module scan. [GUI thread]
    virtual ReturnCode getModuleXmlByIndex(std::int32_t index, IString* xml) = 0;

    /// {31DC1CD9-6BDF-412A-B758-B2E5CD1D8870}
    static constexpr Guid guid = iid::IPluginFactory;

protected:
    ~IPluginFactory() = default;
};

}  // namespace vorn::api
