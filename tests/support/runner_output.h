#pragma once

// Runs a program and keeps what it writes on standard output: for the tests
// that read the patch runner's report lines.

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace rig
{
/// The command's standard output and its exit status (-1 when it did not start).
struct Output
{
    std::string text;
    int status = -1;
};

/// Runs `command` through the shell. // [test thread]
inline Output runForOutput(const std::string& command)
{
    Output output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.text.append(buffer, got);
    const int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}
} // namespace rig
