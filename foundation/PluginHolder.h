#pragma once

// Module plug-in files: a thin layer over the dynamic loader, and the holder that
// owns one loaded file. Loader handles travel as integers.
//
// No locks: one holder must not be used by two threads at once (the GUI thread
// scans and loads; the engine-build thread loads a kind on its first use).

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/vorn_factory_api.h"

namespace vorn_dynamic_linking
{
/// Opens the library with RTLD_LAZY; *handle gets its handle, 0 on failure. 0 loaded, 1 failed; `error` (when given) gets the loader's message.
int32_t MP_DllLoad(long* handle, const wchar_t* path, std::string* error = nullptr);
/// Looks the symbol up into *out (null when missing). 0 found, 1 missing; `error` (when given) gets the loader's message.
int32_t MP_DllSymbol(long handle, const char* name, void** out, std::string* error = nullptr);
/// Closes the library unless the handle is 0. 1 for a 0 handle or a successful close, 0 when the loader refuses.
int32_t MP_DllUnload(long handle);
/// Absolute, normalised path of the file holding this code (the program, or the shared library it is linked into); found once.
std::wstring MP_GetDllFilename();
} // namespace vorn_dynamic_linking

/// One module plug-in file: a standalone file, or a bundle folder with the library in "Contents/x86_64-linux".
class PluginHolder
{
public:
    /// Holds the path (UTF-8 on disk); loads nothing.
    explicit PluginHolder(std::filesystem::path path);
    /// Holds a wide path, converted as UTF-8; loads nothing.
    explicit PluginHolder(const std::wstring& path);
    /// Unloads the file.
    ~PluginHolder();

    PluginHolder(const PluginHolder&) = delete;
    PluginHolder& operator=(const PluginHolder&) = delete;

    /// Loads the file unless loaded or the path is empty; a relative path is taken in the module-file folder. Callers test handle().
    void load();
    /// Closes the file when loaded; the path stays, so load() opens it again.
    void unload();
    /// The file's "MP_GetFactory", or null when not loaded or missing; never loads.
    MP_GetFactoryFunc getFactory();

    /// The loader's handle; 0 while not loaded.
    long handle() const { return handle_; }
    /// The path as given, or after the first load of a relative path, the module-file folder joined with it.
    const std::filesystem::path& path() const { return path_; }
    /// Why the last load() or getFactory() failed (file, step and the loader's message); empty after a success.
    const std::string& lastError() const { return lastError_; }

private:
    long handle_ = 0;
    std::filesystem::path path_;
    std::string lastError_;
};
