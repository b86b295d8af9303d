#pragma once

// RIFF/WAVE files: a header parser that hands out streaming cursors (for the
// Wave Player, which reads block by block on the audio thread) and a whole-file
// reader and writer of planar float samples.
//
// Readable: integer PCM of 8, 16, 24 or 32 bits and 32-bit float, 1 to 512
// channels, with the first loop of a "smpl" chunk. Written: PCM of 8, 16 or 24
// bits or 32-bit float with a 44-byte header.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// True when the four bytes equal the four-character id ("fmt ", "data" ...).
bool chunkIdEquals(std::span<const char, 4> chunk, std::string_view id) noexcept;
/// The filesystem path of a UTF-8 file name.
std::filesystem::path toPath(const std::string& utf8FileName);

/// The format record at the start of a "fmt " chunk (18 bytes in the file, little-endian).
struct MYWAVEFORMATEX
{
    static constexpr int fileSize = 18;

    uint16_t wFormatTag = 0;      ///< 1 integer PCM, 3 IEEE float
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0; ///< read, not used
    uint16_t nBlockAlign = 0;     ///< bytes per frame
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;          ///< read, not used
};

class WavFileCursor;

/// One parsed WAVE file. Reusable: each open starts from scratch.
class WavFileStreaming
{
public:
    static constexpr int64_t none = -1;
    static constexpr int samplerChunkSize = 228;

    /// Parses the file's header. Null when the file cannot be opened or holds no frames;
    /// throws std::runtime_error with the reader's message when it is no WAVE file this reader takes.
    /// Allocates: call it when a file is chosen, not per block. // [any thread]
    std::unique_ptr<WavFileCursor> open(const std::string& fileName);

    /// Loops in the sampler chunk that survived the checks (0 or more; only the first is used).
    uint32_t loopCount() const noexcept;
    /// The first loop's start frame (inclusive).
    uint32_t loopStart() const noexcept;
    /// The first loop's end frame (exclusive while the loop is followed).
    uint32_t loopEnd() const noexcept;

    MYWAVEFORMATEX waveFormat;
    /// Stream offset of the first byte of the "data" chunk's contents; `none` until one is met.
    int64_t dataPosition = none;
    /// The UTF-8 name given to open.
    std::string fileName;
    /// Whole frames of data present in the file.
    uint32_t frameCount = 0;
    /// The start of the "smpl" chunk: 36 bytes of header, then up to 8 loop records of 24 bytes.
    std::array<char, samplerChunkSize> samplerChunk{};

private:
    void dropLoops() noexcept;
};

/// Interleaved samples handed out by WavFileCursor::GetMoreSamples.
struct WavSampleBlock
{
    int count = 0;                 ///< interleaved samples; 0 or less: the data is exhausted
    const float* samples = nullptr; ///< inside the cursor's buffer, valid until the next call
};

/// A reading position in one file, with its own stream on it. Every block it hands
/// out has four frames of valid samples before its first sample and after its last one.
class WavFileCursor
{
public:
    static constexpr int bufferSamples = 4096;

    /// Opens the file of `file` again; all buffers are made here. // [any thread]
    explicit WavFileCursor(const WavFileStreaming& file);
    WavFileCursor(const WavFileCursor&) = delete;
    WavFileCursor& operator=(const WavFileCursor&) = delete;

    /// True when the cursor's own stream on the file opened.
    bool isOpen() const noexcept { return stream_.is_open(); }
    /// The parsed file this cursor came from.
    const WavFileStreaming& file() const noexcept { return *file_; }

    /// Back to the start of the data; needed before the first read. // [audio thread]
    void Reset() noexcept;
    /// The next block; at the loop end with followLoop it continues at the loop start. // [audio thread]
    WavSampleBlock GetMoreSamples(bool followLoop) noexcept;
    /// Reads `count` (at most bufferSamples) samples from the stream and converts them to floats;
    /// what a short read leaves is zero. // [audio thread]
    void DiskSamplesToBuffer(const MYWAVEFORMATEX& format, int count, float* out) noexcept;

private:
    const WavFileStreaming* file_;
    std::ifstream stream_;

    // Copied from the parsed file so that a later open of it cannot change them under the cursor.
    MYWAVEFORMATEX format_;
    int64_t dataPosition_;
    int64_t totalSamples_;   // frameCount × channels
    int64_t loopStartSample_;
    int historySamples_;     // G: four frames

    std::vector<float> sampleBuffer;
    std::vector<char> rawBuffer;
    int64_t position = 0;
    int64_t lastCount = 0;
    int64_t loopEndSample = -1;
    int64_t streamSample_ = 0; // where the stream stands, in interleaved samples from the data start
};

/// A whole WAVE file as planar float samples (one channel after another).
class WavFile
{
public:
    /// Mono, rate 1, no frames.
    WavFile() = default;
    /// Reads the file as readWavData does.
    WavFile(const std::filesystem::path& path, int maxChannels, int padFrames);

    /// Replaces the contents with the file's first `maxChannels` channels, each with `padFrames`
    /// zero frames before it (and after the last); a file that cannot be opened keeps the contents.
    /// Throws std::runtime_error on a malformed file, leaving the contents as they were.
    void readWavData(const std::filesystem::path& path, int maxChannels, int padFrames);
    /// Writes the samples as 8, 16 or 24-bit PCM (clamped to full scale) or 32-bit float. The file
    /// is replaced only once it has been written whole. Throws std::runtime_error on failure.
    void write(const std::filesystem::path& path, int bitsPerSample) const;

    uint32_t& numChannels() noexcept { return numChannels_; }
    uint32_t numChannels() const noexcept { return numChannels_; }
    int32_t& numFrames() noexcept { return numFrames_; }
    int32_t numFrames() const noexcept { return numFrames_; }
    double& sampleRate() noexcept { return sampleRate_; }
    double sampleRate() const noexcept { return sampleRate_; }
    std::vector<float>& samples() noexcept { return samples_; }
    const std::vector<float>& samples() const noexcept { return samples_; }

private:
    double sampleRate_ = 1.0;
    uint32_t numChannels_ = 1;
    int32_t numFrames_ = 0;
    std::vector<float> samples_;
};
