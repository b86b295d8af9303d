/*
 * Asks the host pointer for a suitable interface afresh on each call, so a host given to setHost
 * counts from the next call on. Where no interface fits, the result is empty rather than an error.
 */
#include "sdk/processor_host.h"

#include "foundation/conversion.h"
#include "foundation/vorn_module_api.h"
#include "sdk/mp_string.h"

#include <cstring>
#include <cwchar>

namespace VornSdk {

std::string ProcessorHost::resolveFilename(const std::wstring& name) const {
    if (auto files = vorn_sdk::queryCounted<vorn::IEmbeddedFileSupport>(host_, vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT)) {
        vorn_sdk::MpString path;
        files->resolveFilename(WStringToUtf8(name).c_str(), &path);
        const std::string& bytes = path.str();
        // Cuts at the first zero byte, in case the host counted the terminator: 6 bytes ending in
        // zero become 5 characters. Without one, find gives npos and substr keeps the whole text.
        return bytes.substr(0, bytes.find('\0'));
    }
    if (auto older = vorn_sdk::queryCounted<vorn::IMpHost>(host_, vorn::MP_IID_HOST)) {
        constexpr int capacity = 500;
        wchar_t buffer[capacity] = {};
        older->resolveFilename(name.c_str(), capacity, buffer);
        // A host that fills the whole buffer may leave it unterminated.
        return WStringToUtf8(std::wstring_view(buffer, wcsnlen(buffer, capacity)));
    }
    return {};
}

vorn_sdk::CountedPtr<vorn::IProtectedFile2> ProcessorHost::openUri(const std::string& uri) const {
    auto files = vorn_sdk::queryCounted<vorn::IEmbeddedFileSupport>(host_, vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT);
    if (!files)
        return {};
    vorn::IMpUnknown* object = nullptr;
    files->openUri(uri.c_str(), &object);
    if (object == nullptr)
        return {};
    auto file = vorn_sdk::queryCounted<vorn::IProtectedFile2>(object, vorn::MP_IID_PROTECTED_FILE2);
    // The query takes its own reference for `file`, so the one from openUri is released whether or
    // not the query succeeded.
    object->release();
    return file;
}

}  // namespace VornSdk
