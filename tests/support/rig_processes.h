#pragma once

// What the tests against the test rig's sound server share: whether the
// daemon is there, starting and waiting for helper programs, and reading back
// the WAV files they record.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rig
{
/// True when the rig's PipeWire daemon is up (its socket in XDG_RUNTIME_DIR); else says why not.
bool daemonAvailable(std::string& why);
/// Starts a program found on PATH (or by its path); -1 when it could not start.
pid_t spawn(const std::vector<std::string>& arguments);
/// Its exit status, or 128 + the signal that ended it; -1 when it cannot be waited for.
int waitFor(pid_t pid);
/// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
/// The first channel of a 32-bit float stereo WAV file; empty when it is not one.
std::vector<float> firstChannelOfFloatWav(const std::string& bytes);
} // namespace rig
