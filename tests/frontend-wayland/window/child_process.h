#pragma once
// A program the tests start, with its standard output and error read through pipes.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vorn::wayland {

// A child with its standard output and error read through pipes.
class Child
{
public:
    Child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment = {},
          const std::filesystem::path& folder = {})
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            if (!folder.empty() && chdir(folder.c_str()) != 0)
                _exit(126);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Child()
    {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0)
            close(out_);
        if (err_ >= 0)
            close(err_);
    }

    bool started() const { return pid_ > 0; }
    /// Whether it has been waited for (its id may then belong to another process).
    bool finished() const { return status_ >= 0; }
    pid_t pid() const { return pid_; }

    /// Waits up to `seconds` for a line of standard output equal to `line`.
    bool waitForLine(const std::string& line, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            for (size_t at; (at = stdout_.find('\n')) != std::string::npos;) {
                const std::string got = stdout_.substr(0, at);
                stdout_.erase(0, at + 1);
                if (got == line)
                    return true;
            }
            pollfd entry{out_, POLLIN, 0};
            if (poll(&entry, 1, 100) > 0 && !readInto(out_, stdout_))
                return false;
        }
        return false;
    }

    /// The exit status (128 + signal for a signal), after reading what is left of standard error.
    int wait()
    {
        if (status_ >= 0)
            return status_;
        while (readInto(err_, stderr_)) {
        }
        int raw = 0;
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    const std::string& errorText() const { return stderr_; }

private:
    static bool readInto(int fd, std::string& text)
    {
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        text.append(chunk, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = -1;
    std::string stdout_, stderr_;
};

/// Whether a program is on PATH.
inline bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace vorn::wayland
