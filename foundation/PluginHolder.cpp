// Loading module plug-in files through the dynamic loader, and finding the
// program's own file.

#include "foundation/PluginHolder.h"

#include <dlfcn.h>
#include <link.h>
#include <system_error>
#include <utility>

#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"

namespace fs = std::filesystem;

namespace
{
std::string loaderMessage()
{
    const char* message = dlerror();
    return message ? message : "unknown loader error";
}

// dlopen searches the library path for a name without "/"; a module file is
// always meant to be the file of that name, here.
int32_t openLibrary(std::string path, long* handle, std::string* error)
{
    *handle = 0;
    if (path.empty())
    {
        if (error)
            *error = "empty file name";
        return 1;
    }
    if (path.find('/') == std::string::npos)
        path.insert(0, "./");

    void* library = dlopen(path.c_str(), RTLD_LAZY);
    if (!library)
    {
        if (error)
            *error = loaderMessage();
        return 1;
    }
    *handle = reinterpret_cast<long>(library);
    return 0;
}

// The link map of the executable itself, to tell it apart from a shared library.
const link_map* programLinkMap()
{
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return nullptr;
    link_map* map = nullptr;
    if (dlinfo(self, RTLD_DI_LINKMAP, &map) != 0)
        map = nullptr;
    dlclose(self);
    return map;
}
} // namespace

namespace vorn_dynamic_linking
{
// Its address tells the loader which file holds this code. Internal linkage, so
// that a copy linked into a plug-in never binds to the host program's copy.
[[gnu::noinline]] static void localFuncWithUNlikelyName3456()
{
}

namespace
{
std::wstring findOwnFile()
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<const void*>(&localFuncWithUNlikelyName3456), &info,
                reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};

    fs::path file;
    std::error_code failed;
    // For the executable the loader reports argv[0]; the kernel's link names the
    // real file, through any symlink the program was started by.
    if (map && map == programLinkMap())
    {
        file = fs::read_symlink("/proc/self/exe", failed);
        if (failed)
            file.clear();
    }
    if (file.empty() && info.dli_fname)
        file = info.dli_fname;
    if (file.empty())
        return {};

    fs::path absolute = fs::absolute(file, failed);
    if (failed)
        absolute = file;
    const std::string text = absolute.lexically_normal().string();
    return VxUnicodeConversions::Utf8ToWstring(text.data(), text.size());
}
} // namespace

int32_t MP_DllLoad(long* handle, const wchar_t* path, std::string* error)
{
    return openLibrary(WStringToUtf8(path ? path : L""), handle, error);
}

int32_t MP_DllSymbol(long handle, const char* name, void** out, std::string* error)
{
    *out = nullptr;
    if (handle == 0 || !name)
    {
        if (error)
            *error = "library not loaded";
        return 1;
    }
    dlerror();
    *out = dlsym(reinterpret_cast<void*>(handle), name);
    if (!*out)
    {
        if (error)
            *error = loaderMessage();
        return 1;
    }
    return 0;
}

int32_t MP_DllUnload(long handle)
{
    if (handle == 0)
        return 1;
    return dlclose(reinterpret_cast<void*>(handle)) == 0 ? 1 : 0;
}

std::wstring MP_GetDllFilename()
{
    static const std::wstring ownFile = findOwnFile();
    return ownFile;
}
} // namespace vorn_dynamic_linking

// ---------------------------------------------------------------------------

PluginHolder::PluginHolder(fs::path path) : path_(std::move(path))
{
}

PluginHolder::PluginHolder(const std::wstring& path) : path_(WStringToUtf8(path))
{
}

PluginHolder::~PluginHolder()
{
    unload();
}

void PluginHolder::load()
{
    if (handle_ != 0 || path_.empty())
        return;

    if (!path_.has_root_directory())
        path_ = widePath(BundleInfo::instance().getMvmFolder()) / path_;

    std::string plainError;
    if (openLibrary(path_.string(), &handle_, &plainError) == 0)
    {
        lastError_.clear();
        return;
    }

    const fs::path bundleFile = path_ / "Contents/x86_64-linux" / path_.filename();
    std::string bundleError;
    if (openLibrary(bundleFile.string(), &handle_, &bundleError) == 0)
    {
        lastError_.clear();
        return;
    }

    lastError_ = "Cannot load module file \"" + path_.string() + "\": dlopen of the file: " + plainError +
                 "; dlopen of the bundle's library \"" + bundleFile.string() + "\": " + bundleError;
}

void PluginHolder::unload()
{
    if (handle_ == 0)
        return;
    vorn_dynamic_linking::MP_DllUnload(handle_);
    handle_ = 0;
}

MP_GetFactoryFunc PluginHolder::getFactory()
{
    if (handle_ == 0)
        return nullptr;
    void* symbol = nullptr;
    std::string error;
    if (vorn_dynamic_linking::MP_DllSymbol(handle_, "MP_GetFactory", &symbol, &error) != 0)
    {
        lastError_ = "Module file \"" + path_.string() + "\": dlsym of \"MP_GetFactory\": " + error;
        return nullptr;
    }
    lastError_.clear();
    return reinterpret_cast<MP_GetFactoryFunc>(symbol);
}
