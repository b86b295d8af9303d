// fuzz-links: modules
// WAVE files: the streaming header reader with a cursor played block by block (with
// and without its loop), and the whole-file reader.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/FuzzStartup.h"
#include "modules/wav_file.h"

namespace
{
/// The input as a file without touching the disk: a memory file reached through /proc.
class MemoryFile
{
public:
    MemoryFile() : fd_(memfd_create("fuzz.wav", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
    ~MemoryFile() { close(fd_); }

    const std::string& write(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)))
            __builtin_trap();
        return path_;
    }

private:
    int fd_;
    std::string path_;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    const std::string& path = file.write(data, size);

    WavFileStreaming streaming;
    try
    {
        if (std::unique_ptr<WavFileCursor> cursor = streaming.open(path))
        {
            for (const bool followLoop : {false, true})
            {
                cursor->Reset();
                for (int block = 0; block < 64; ++block)
                {
                    const WavSampleBlock samples = cursor->GetMoreSamples(followLoop);
                    if (samples.count <= 0)
                        break;
                    // The history before and after the block must be readable too.
                    volatile float touch = samples.samples[-1] + samples.samples[samples.count];
                    (void)touch;
                }
            }
        }
    }
    catch (const std::runtime_error&)
    {
    }

    WavFile whole;
    try
    {
        whole.readWavData(path, 1 + (size % 3), static_cast<int>(size % 5));
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
