#include "pipewire_test_support.h"

#include <sys/stat.h>

namespace pipewire_test
{
bool daemonAvailable(std::string& why)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
    {
        why = "no XDG_RUNTIME_DIR: the test rig's PipeWire daemon is not running";
        return false;
    }
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string socket = std::string(runtime) + "/" + (remote && *remote ? remote : "pipewire-0");
    struct stat info{};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
    {
        why = "no PipeWire socket at " + socket + ": the test rig's daemon is not running";
        return false;
    }
    return true;
}
} // namespace pipewire_test
