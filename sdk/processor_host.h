#pragma once
// File services of an older host in the forms module code wants: UTF-8 paths
// and counted file objects, through whichever host interface the host offers.

#include "foundation/vorn_api.h"
#include "foundation/vorn_file_api.h"
#include "sdk/counted_ptr.h"

#include <string>

namespace VornSdk {

/// Wraps a module's host pointer (any of its faces; not counted).
class ProcessorHost {
public:
    explicit ProcessorHost(vorn::IMpUnknown* host = nullptr) noexcept : host_(host) {}

    /// The host to ask from now on. [any thread]
    void setHost(vorn::IMpUnknown* host) noexcept { host_ = host; }

    /// The full path of a file the module names, in UTF-8: through the host's
    /// UTF-8 file face when it has one, else through its older wide form;
    /// empty when it has neither. [audio thread, or the thread of open]
    std::string resolveFilename(const std::wstring& name) const;
    /// Opens a file by its full path; null when the host has no UTF-8 file
    /// face or the file cannot be opened. [audio thread, or the thread of open]
    vorn_sdk::CountedPtr<vorn::IProtectedFile2> openUri(const std::string& uri) const;

private:
    vorn::IMpUnknown* host_;
};

}  // namespace VornSdk
