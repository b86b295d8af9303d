/*
 * Checks for a PipeWire socket, runs child programs and decodes their recordings. A pid from spawn
 * goes to one waitFor call, which blocks until the child ends and reaps it. The bytes readFile
 * returns are what firstChannelOfFloatWav parses, in memory. Failure is reported through the
 * return value: false with a reason, -1, or an empty result.
 */
#include "support/rig_processes.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace rig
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

pid_t spawn(const std::vector<std::string>& arguments)
{
    // argv borrows the strings' own buffers, so `arguments` must stay unchanged during the call
    // and hold at least the program name. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by signal 9 gives 128 + 9 = 137, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<float> firstChannelOfFloatWav(const std::string& bytes)
{
    std::vector<float> samples;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return samples;
    uint16_t channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        const size_t body = at + 8;
        // A chunk may claim more bytes than the file holds, so its length is cut to what is left
        // and no copy reads past the end.
        const size_t length = std::min<size_t>(size, bytes.size() - body);
        if (bytes.compare(at, 4, "fmt ") == 0 && length >= 16)
        {
            std::memcpy(&channels, bytes.data() + body + 2, 2);
            std::memcpy(&bits, bytes.data() + body + 14, 2);
        }
        else if (bytes.compare(at, 4, "data") == 0 && channels == 2 && bits == 32)
        {
            // One stereo frame is two 4-byte floats, so a step of 8 stays on the first channel; an
            // incomplete last frame is dropped.
            for (size_t i = 0; i + 8 <= length; i += 8)
            {
                float x = 0.0f;
                std::memcpy(&x, bytes.data() + body + i, 4);
                samples.push_back(x);
            }
            return samples;
        }
        // RIFF chunks are padded to an even size: a 5-byte body moves on by 6.
        at = body + length + (length & 1);
    }
    return samples;
}
} // namespace rig
