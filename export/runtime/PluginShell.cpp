#include "export/runtime/PluginShell.h"

#include <cstdio>

#include "engine/GuiQueRequest.h"
#include "engine/MvAudioMaster.h"
#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"

namespace vorn_runtime
{

PluginShell::PluginShell() : toGui_(1 << 16), toEngine_(1 << 12), waiters_(1, 1) {}

void PluginShell::ServiceDspRingBuffers()
{
    toEngine_.pollMessage(master_);
}

void PluginShell::ServiceDspWaiters2(int budget)
{
    waiters_.ServiceWaitersIncremental(&toGui_, budget);
    if (!toGui_.isEmpty())
        toGui_.pollMessage(nullptr); // no panel reads these
}

void PluginShell::RequestQue(vorn::hosting::QueClient* client, bool immediate)
{
    (void)ServeGuiQueRequest(client, immediate, toGui_, waiters_);
}

std::wstring PluginShell::ResolveFilename(const std::wstring& name, const std::wstring& /*extension*/)
{
    // Files a design names travel in the bundle's resource folder.
    if (name.empty() || name.front() == L'/')
        return name;
    return BundleInfo::instance().getResourceFolder() + name;
}

std::wstring PluginShell::getDefaultPath(const std::wstring& /*extension*/)
{
    return BundleInfo::instance().getResourceFolder();
}

void PluginShell::MvMessageBox(const std::wstring& text, const std::wstring& /*title*/, int /*flags*/)
{
    // A plug-in has no window of its own to show it in.
    std::fprintf(stderr, "%s\n", WStringToUtf8(text).c_str());
}

} // namespace vorn_runtime
