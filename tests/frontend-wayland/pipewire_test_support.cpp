/*
 * Forwards the daemon check, with its `why` text, to the rig's helpers.
 */
#include "pipewire_test_support.h"

#include "support/rig_processes.h"

namespace pipewire_test
{
bool daemonAvailable(std::string& why)
{
    return rig::daemonAvailable(why);
}
} // namespace pipewire_test
