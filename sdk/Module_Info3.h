#pragma once
// The description of a module kind whose code lives in a module plug-in file:
// the registry's XML-described description plus the file's PluginHolder. The
// file is loaded on first use; a shell plug-in's kind, kept by the module scan
// as a summary, is completed from the file's own description at that load; the
// GUI parts and the audio part are created through the file's factory, the
// audio part wrapped as an engine module of the interface it speaks.
//
// Code is only ever loaded from the file the module scan or the module cache
// named: a description that documents carry has no file, and one that is marked
// as not matching the registered kind, or whose file a rescan no longer found,
// never loads.
//
// Threads: Build on the GUI thread; BuildSynthOb on the thread that builds the
// graph (also for clones). The first load may happen on either; the program
// never runs both on one description at once, and nothing here locks.

#include <string>

#include "foundation/PluginHolder.h"
#include "foundation/vorn_api.h"
#include "registry/Module_Info3_base.h"

/// One reference to a plug-in file's factory object, of either root interface
/// (both keep queryInterface, addRef and release in slots 0 to 2); released when it goes.
class PluginFactoryRef {
public:
    /// Holds nothing. [any thread]
    PluginFactoryRef() noexcept = default;
    PluginFactoryRef(const PluginFactoryRef&) = delete;
    PluginFactoryRef& operator=(const PluginFactoryRef&) = delete;
    /// Moves hand the reference over. [any thread]
    PluginFactoryRef(PluginFactoryRef&& other) noexcept;
    PluginFactoryRef& operator=(PluginFactoryRef&& other) noexcept;
    /// Releases the reference held, if any. [any thread]
    ~PluginFactoryRef();

    /// Takes over the reference the entry point handed out (null allowed). [any thread]
    static PluginFactoryRef adopt(void* factory) noexcept;

    /// The factory's interface `iid` with one reference for the caller, or null. [any thread]
    void* query(const vorn::api::Guid& iid) const noexcept;
    /// The factory object itself, no reference added. [any thread]
    void* get() const noexcept { return factory_; }
    /// Whether a factory is held. [any thread]
    explicit operator bool() const noexcept { return factory_ != nullptr; }

private:
    void* factory_ = nullptr;
};

class Module_Info3 : public Module_Info3_base {
public:
    /// No file: never loads. [GUI thread]
    Module_Info3();
    /// A kind of the plug-in file `file`, in the browser group `category` when that is not empty;
    /// the rest comes from ScanXml. [GUI thread]
    Module_Info3(const std::wstring& file, const std::wstring& category);
    /// Unloads the file, then the base. [GUI thread]
    ~Module_Info3() override;

    /// 0, the class code of plug-in-file kinds in the module cache. [any thread]
    int getClassType() const override { return 0; }
    /// The file's path. [any thread]
    std::wstring Filename() const override;
    /// A new part `subType` from the file's factory, with the creator's reference; null when none
    /// can be made (shown as a message box unless `quietFail`). [GUI thread]
    vorn::IMpUnknown* Build(int subType, bool quietFail) override;
    /// The audio part wrapped as an engine module, with this description, its flags and latency;
    /// null when the kind cannot be loaded, has no audio part or its factory makes nothing. [thread that builds the graph]
    ug_base* BuildSynthOb() override;
    /// 3 for a ".vorn" file (any case), else 2. [any thread]
    int ModuleTechnology() const override;
    /// LoadDllOnDemand(). [GUI thread, thread that builds the graph]
    bool OnDemandLoad() override { return LoadDllOnDemand(); }
    /// True. [any thread]
    bool fromExternalDll() const override { return true; }
    /// True while the description has no audio pins, no GUI pins and no parameters. [any thread]
    bool isSummary() override;

    /// Makes sure the file is loaded and the description complete; true when the kind can be used. [GUI thread, thread that builds the graph]
    bool LoadDllOnDemand();
    /// A reference to the file's factory, empty when the kind cannot be loaded or the file has none. [GUI thread, thread that builds the graph]
    PluginFactoryRef getFactory2();
    /// Unloads the file; the next use loads it again. [GUI thread]
    void ReLoadDll();

    /// The holder of the kind's file. [GUI thread]
    PluginHolder& holder() noexcept { return holder_; }

private:
    /// The file is loaded and this kind may use it.
    bool mayLoadCode() const noexcept;
    PluginFactoryRef factoryOfLoadedFile();
    bool completeShellDescription();

    PluginHolder holder_;
};
