// RIFF/WAVE reading (header parser, streaming cursor, whole-file reader) and writing.

#include "modules/wav_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// These texts travel in the std::runtime_error exceptions that WavFileStreaming::open,
// WavFile::readWavData and WavFile::write throw. A source file that cannot be opened is not
// reported this way: open returns null and readWavData returns without a change.
const char* const riffMessage = "Input stream doesn't comply with the RIFF specification";
const char* const waveMessage = "Input stream doesn't comply with the WAVE specification";
const char* const zeroBitsMessage = "The input stream uses an unhandled SignificantBitsPerSample parameter";
const char* const unsupportedBitsMessage =
    "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
const char* const unsupportedTagMessage = "This WAVE file format is not supported.  Convert it to PCM or Float";
const char* const chunkLengthMessage = "Corrupt WAVE chunk length";
const char* const bitsMessage = "Invalid bits-per-sample.";
const char* const saveMessage = "Can't save wave file.";

constexpr uint16_t pcmTag = 1;
constexpr uint16_t floatTag = 3;
// The cursor's buffer must hold the eight frames of history and look-ahead around a block.
constexpr uint16_t maxStreamChannels = 512;

// The bytes are read as unsigned char because a plain char may be signed, and a byte of 0x80 or
// more would then spread its sign over the upper bits. 0x44 0xAC gives 0xAC44 = 44100.
uint16_t readU16(const char* bytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t readU32(const char* bytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

// Appends the low 16 bits, low byte first, whatever the host's byte order; higher bits are dropped
// without notice, so callers check the range first.
void putU16(std::vector<char>& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putU32(std::vector<char>& out, uint32_t value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void putId(std::vector<char>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}

// Fields are picked out by offset rather than by copying the struct, so neither padding nor host
// byte order matters. The caller must supply 18 readable bytes; readFormat zero-fills what a
// shorter chunk lacks.
MYWAVEFORMATEX decodeFormat(const char* bytes) noexcept
{
    MYWAVEFORMATEX format;
    format.wFormatTag = readU16(bytes);
    format.nChannels = readU16(bytes + 2);
    format.nSamplesPerSec = readU32(bytes + 4);
    format.nAvgBytesPerSec = readU32(bytes + 8);
    format.nBlockAlign = readU16(bytes + 12);
    format.wBitsPerSample = readU16(bytes + 14);
    format.cbSize = readU16(bytes + 16);
    return format;
}

/// True for the sample forms the converters know.
bool isDecodable(uint16_t tag, uint16_t bits) noexcept
{
    // This must stay in step with the cases in decodeSamples: both readers use it to decide
    // whether the converters may be called.
    if (tag == pcmTag)
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return tag == floatTag && bits == 32;
}

/// Converts `count` samples `stride` bytes apart into consecutive floats; false (nothing written) for other forms.
bool decodeSamples(uint16_t tag, uint16_t bits, const char* source, size_t stride, float* out, size_t count) noexcept
{
    const auto* src = reinterpret_cast<const unsigned char*>(source);
    if (tag == floatTag && bits == 32)
    {
        // The copy goes through memcpy because a sample inside a byte buffer need not be aligned
        // for float. Values beyond ±1 pass through unchanged.
        for (size_t i = 0; i < count; ++i, src += stride)
            std::memcpy(out + i, src, sizeof(float));
        return true;
    }
    if (tag != pcmTag)
        return false;

    switch (bits)
    {
    case 8:
        // 8-bit WAVE samples are unsigned with their middle at 128: 0 becomes -1.0, 128 becomes
        // 0.0 and 255 becomes 127/128.
        for (size_t i = 0; i < count; ++i, src += stride)
            out[i] = static_cast<float>(static_cast<int>(src[0]) - 128) * 0x1p-7f;
        return true;
    case 16:
        // The cast to int16_t restores the sign: bytes 0x00 0x80 form 0x8000, which is -32768 and
        // gives -1.0.
        for (size_t i = 0; i < count; ++i, src += stride)
            out[i] = static_cast<float>(static_cast<int16_t>(src[0] | (src[1] << 8))) * 0x1p-15f;
        return true;
    case 24:
        for (size_t i = 0; i < count; ++i, src += stride)
        {
            // The three bytes go into the top of the word so that the sample's sign bit lands in
            // bit 31 and no separate sign extension is needed. The smallest step, 0x000001,
            // becomes 256 × 2^-31 = 2^-23.
            const uint32_t word = (static_cast<uint32_t>(src[0]) << 8) | (static_cast<uint32_t>(src[1]) << 16) |
                                  (static_cast<uint32_t>(src[2]) << 24);
            out[i] = static_cast<float>(static_cast<int32_t>(word)) * 0x1p-31f;
        }
        return true;
    case 32:
        for (size_t i = 0; i < count; ++i, src += stride)
            out[i] = static_cast<float>(static_cast<int32_t>(readU32(reinterpret_cast<const char*>(src)))) * 0x1p-31f;
        return true;
    default:
        return false;
    }
}

struct ChunkHeader
{
    std::array<char, 4> id{};
    uint32_t size = 0;
};

/// False when the file ends inside (or before) the header.
bool readChunkHeader(std::istream& in, ChunkHeader& header)
{
    char bytes[8] = {};
    in.read(bytes, sizeof bytes);
    if (in.gcount() != static_cast<std::streamsize>(sizeof bytes))
        return false;
    std::memcpy(header.id.data(), bytes, 4);
    header.size = readU32(bytes + 4);
    return true;
}

/// Where the chunk after one of `size` bytes at `bodyStart` begins: chunks are word-aligned, so an odd size has a pad byte.
int64_t nextChunk(int64_t bodyStart, uint32_t size) noexcept
{
    // The sum is made in 64 bits, as a size near 4 GiB would wrap in 32. A 5-byte chunk whose body
    // starts at 44 is followed by one at 44 + 5 + 1 = 50.
    return bodyStart + static_cast<int64_t>(size) + (size & 1u);
}

// Leaves the stream at the beginning, where checkRiffWave expects it. A failed tellg gives -1,
// which is reported as length 0, so the data clamps that use it then yield no data.
int64_t fileLength(std::istream& in)
{
    in.seekg(0, std::ios::end);
    const int64_t length = in.tellg();
    in.seekg(0, std::ios::beg);
    return std::max<int64_t>(length, 0);
}

/// Reads the "RIFF", size and "WAVE" words; throws the matching message.
void checkRiffWave(std::istream& in)
{
    // Zero-filled so that a file shorter than 12 bytes fails the comparisons below instead of
    // comparing indeterminate bytes. The size word in bytes 4 to 7 is not looked at.
    char bytes[12] = {};
    in.read(bytes, sizeof bytes);
    if (!chunkIdEquals(std::span<const char, 4>(bytes, 4), "RIFF"))
        throw std::runtime_error(riffMessage);
    if (!chunkIdEquals(std::span<const char, 4>(bytes + 8, 4), "WAVE"))
        throw std::runtime_error(waveMessage);
}

/// Reads min(size, 18) bytes of a "fmt " chunk; zero bits are refused.
MYWAVEFORMATEX readFormat(std::istream& in, uint32_t size)
{
    // A 16-byte chunk is common and leaves cbSize zero; a longer one is cut at 18 bytes, and the
    // caller's seek to the next chunk skips the rest.
    char bytes[MYWAVEFORMATEX::fileSize] = {};
    in.read(bytes, std::min<uint32_t>(size, sizeof bytes));
    const MYWAVEFORMATEX format = decodeFormat(bytes);
    if (format.wBitsPerSample == 0)
        throw std::runtime_error(zeroBitsMessage);
    return format;
}

/// Frames × bytes per sample must be what a frame holds, or reading would step past the data.
bool blockAlignMatches(const MYWAVEFORMATEX& format) noexcept
{
    // Stereo 16-bit must state 2 × (16 / 8) = 4. The division drops odd bits, so the result is
    // meaningful only together with isDecodable.
    return format.nBlockAlign == static_cast<uint32_t>(format.nChannels) * (format.wBitsPerSample / 8u);
}

// ---------------------------------------------------------------------------
// Writing

/// A name beside the target for the file being written; unique within the process and, through O_EXCL, on disk.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& temporary)
{
    // Shared by all calls in the process, and atomic so that simultaneous writers get different
    // numbers. The process id in the name separates processes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char digits[48];
        char* end = std::to_chars(digits, digits + 20, static_cast<long long>(getpid())).ptr;
        *end++ = '.';
        end = std::to_chars(end, digits + sizeof digits, counter.fetch_add(1)).ptr;
        // Built by appending: GCC 12 misreads "literal" + std::string&& as an overlapping copy.
        std::string name(1, '.');
        name += target.filename().string();
        name += '.';
        name.append(digits, end);
        name += ".tmp";
        // Only the last path component changes, so the temporary stays in the target's directory
        // and the later rename does not have to cross file systems. For "take.wav", process 1234
        // and counter 0 the name is ".take.wav.1234.0.tmp".
        temporary = target;
        temporary.replace_filename(name);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try with the next counter value; other
        // errors, such as a missing directory, go straight back as a negative descriptor.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const char* data, size_t size)
{
    // write may accept fewer bytes than asked, so the loop moves on by what was taken until
    // nothing is left. An interrupted call is repeated and does not count as a failure.
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

/// The sample as a `bits`-wide integer: x × 2^(bits−1) + 0.5 truncated, held to the integer range.
int32_t toInteger(float sample, int bits) noexcept
{
    // For 16 bits top is 32768: a sample of 0.5 becomes 16384.5, truncated to 16384, while 1.0
    // becomes 32768 and is clamped to 32767.
    const double top = std::ldexp(1.0, bits - 1);
    const double scaled = std::trunc(static_cast<double>(sample) * top + 0.5);
    // NaN would pass through the clamp, and converting it to an integer is undefined. Infinities
    // need no such test because the clamp bounds them.
    if (std::isnan(scaled))
        return 0;
    return static_cast<int32_t>(std::clamp(scaled, -top, top - 1.0));
}

uint32_t integerSampleRate(double rate) noexcept
{
    // Written as a negated comparison so that NaN is caught along with negative rates. Fractions
    // are cut off: 44100.7 becomes 44100.
    if (!(rate >= 0.0))
        return 0;
    return rate >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rate);
}
} // namespace

bool chunkIdEquals(std::span<const char, 4> chunk, std::string_view id) noexcept
{
    // The size test comes first because std::equal takes its length from the chunk and would read
    // past the end of a shorter id.
    return id.size() == 4 && std::equal(chunk.begin(), chunk.end(), id.begin());
}

std::filesystem::path toPath(const std::string& utf8FileName)
{
    // Going through u8string makes the path class take the bytes as UTF-8 instead of the
    // platform's narrow encoding.
    return std::filesystem::path(std::u8string(utf8FileName.begin(), utf8FileName.end()));
}

// ---------------------------------------------------------------------------
// WavFileStreaming

uint32_t WavFileStreaming::loopCount() const noexcept
{
    // The sampler chunk stays in its file layout and is decoded on demand: the loop count is at
    // byte 28, and the first loop record starts at byte 36 with its start and end at offsets 8 and
    // 12.
    return readU32(samplerChunk.data() + 28);
}

uint32_t WavFileStreaming::loopStart() const noexcept
{
    return readU32(samplerChunk.data() + 36 + 8);
}

uint32_t WavFileStreaming::loopEnd() const noexcept
{
    return readU32(samplerChunk.data() + 36 + 12);
}

void WavFileStreaming::dropLoops() noexcept
{
    // Only the count is cleared. loopStart and loopEnd still return the old numbers, so loopCount
    // must be asked before they are trusted, as the cursor's constructor does.
    std::fill_n(samplerChunk.begin() + 28, 4, '\0');
}

// Walks the chunks once, keeping the format, the data position and the sampler chunk, and judges
// them only after the walk, since a later chunk can replace an earlier one. The cursor is built
// last because it copies the checked values out of this object.
std::unique_ptr<WavFileCursor> WavFileStreaming::open(const std::string& name)
{
    fileName = name;
    waveFormat = MYWAVEFORMATEX{};
    samplerChunk.fill('\0');
    frameCount = 0;
    dataPosition = none;

    std::ifstream in(toPath(fileName), std::ios::binary);
    if (!in)
        return nullptr;
    const int64_t length = fileLength(in);
    checkRiffWave(in);

    int64_t dataSize = 0;
    ChunkHeader header;
    while (readChunkHeader(in, header))
    {
        // Taken before the contents are read, since the jump to the next chunk is reckoned from
        // here, however many bytes a branch consumes.
        const int64_t body = in.tellg();
        if (chunkIdEquals(header.id, "fmt "))
        {
            waveFormat = readFormat(in, header.size);
            if (waveFormat.wFormatTag == floatTag && waveFormat.wBitsPerSample < 32)
                waveFormat.wFormatTag = pcmTag; // such files hold integer PCM
        }
        else if (chunkIdEquals(header.id, "data"))
        {
            // Frames are counted in block alignments; without a format first there is nothing to count in.
            if (waveFormat.nBlockAlign == 0)
                throw std::runtime_error(waveMessage);
            // A file cut short (a recording that was never finished) plays what it holds.
            dataSize = std::clamp<int64_t>(length - body, 0, header.size);
            // The division drops an incomplete last frame: 1002 bytes at 4 bytes per frame give
            // 250 frames.
            frameCount = static_cast<uint32_t>(dataSize / waveFormat.nBlockAlign);
            dataPosition = body;
        }
        else if (chunkIdEquals(header.id, "smpl"))
        {
            samplerChunk.fill('\0');
            in.read(samplerChunk.data(), std::min<uint32_t>(header.size, samplerChunkSize));
            if (loopStart() >= frameCount || loopEnd() >= frameCount)
                dropLoops();
        }
        // Reading to the end of the file sets fail bits that would make seekg do nothing, so they
        // are cleared first. A seek beyond the end makes the next header read come up short, which
        // ends the loop.
        in.clear();
        in.seekg(nextChunk(body, header.size));
    }

    // A file without a "fmt " chunk still has tag 0 here and is refused by this first test.
    const uint16_t tag = waveFormat.wFormatTag;
    if (tag != pcmTag && tag != floatTag)
        throw std::runtime_error(unsupportedTagMessage);
    if (!isDecodable(tag, waveFormat.wBitsPerSample))
        throw std::runtime_error(unsupportedBitsMessage);
    // These tests also guarantee a block alignment of at least 1, which the division below relies
    // on.
    if (waveFormat.nChannels == 0 || !blockAlignMatches(waveFormat))
        throw std::runtime_error(waveMessage);
    if (waveFormat.nChannels > maxStreamChannels)
        throw std::runtime_error(unsupportedBitsMessage);

    // A later "fmt " or "data" chunk may have changed what the loop was checked against. A loop must
    // also run forward over more than the four frames the cursor holds back, or a jump would hand out nothing.
    frameCount = static_cast<uint32_t>(dataSize / waveFormat.nBlockAlign);
    if (loopEnd() >= frameCount || loopStart() >= frameCount || loopEnd() <= loopStart() ||
        loopEnd() - loopStart() <= 4)
        dropLoops();

    if (frameCount == 0 || dataPosition == none)
        return nullptr;
    // The cursor keeps a pointer to this object for file(), so this object must outlive any use of
    // that accessor.
    auto cursor = std::make_unique<WavFileCursor>(*this);
    if (!cursor->isOpen())
        return nullptr;
    return cursor;
}

// ---------------------------------------------------------------------------
// WavFileCursor

WavFileCursor::WavFileCursor(const WavFileStreaming& file)
    : file_(&file), stream_(toPath(file.fileName), std::ios::binary), format_(file.waveFormat),
      dataPosition_(file.dataPosition),
      totalSamples_(static_cast<int64_t>(file.frameCount) * file.waveFormat.nChannels),
      loopStartSample_(static_cast<int64_t>(file.loopStart()) * file.waveFormat.nChannels),
      historySamples_(4 * file.waveFormat.nChannels), sampleBuffer(bufferSamples, 0.0f),
      rawBuffer(static_cast<size_t>(file.waveFormat.wBitsPerSample) * 512, '\0')
{
    // Without a loop loopEndSample stays -1. Position is never negative, so GetMoreSamples then
    // neither jumps nor stops early.
    if (file.loopCount() > 0)
        loopEndSample = static_cast<int64_t>(file.loopEnd()) * format_.nChannels;
}

void WavFileCursor::Reset() noexcept
{
    // With lastCount at 0 the next memmove copies the buffer onto itself, which leaves the zeroed
    // history in place for the first block.
    lastCount = 0;
    std::fill_n(sampleBuffer.begin(), 2 * historySamples_, 0.0f);
    stream_.clear();
    stream_.seekg(dataPosition_);
    position = 0;
    streamSample_ = 0;
}

// The buffer holds four frames of history, then the block, then four frames of look-ahead, so the
// stream runs four frames ahead of position. A mono file of 10000 samples without a loop comes out
// as blocks of 4084, 4088 and 1828, then 0.
WavSampleBlock WavFileCursor::GetMoreSamples(bool followLoop) noexcept
{
    const int64_t history = historySamples_;
    float* buffer = sampleBuffer.data();

    // The last four frames handed out and the four of look-ahead after them become the next block's history.
    std::memmove(buffer, buffer + lastCount, static_cast<size_t>(2 * history) * sizeof(float));

    int64_t fillOffset = 2 * history;
    int64_t holdBack = 0;
    // The jump needs an exact match, which works because a block that starts before the loop end
    // is cut so that it never passes it. With followLoop false, reading goes on from there to the
    // end of the data.
    const bool loopJump = followLoop && position == loopEndSample;
    if (loopJump)
    {
        // The loop start's frames overwrite the look-ahead past the loop end, and four are kept back as the new look-ahead.
        position = loopStartSample_;
        streamSample_ = loopStartSample_;
        stream_.clear();
        stream_.seekg(dataPosition_ + static_cast<int64_t>(format_.nBlockAlign) * (loopStartSample_ / format_.nChannels));
        fillOffset = history;
        holdBack = history;
    }

    // Before the loop end a block may run only up to it; from there on the end of the data is the
    // limit.
    const int64_t remaining = position < loopEndSample ? loopEndSample - position : totalSamples_ - position;
    const int64_t length = std::clamp<int64_t>(remaining, 0, bufferSamples - fillOffset);
    // The look-ahead makes the stream run out before position does. In the 10000-sample example
    // the last block needs 1828 samples while the stream, at 8176, has 1824 left, so 4 zeros are
    // added as look-ahead past the end.
    const int64_t zeros = std::clamp<int64_t>(length - (totalSamples_ - streamSample_), 0, length);
    DiskSamplesToBuffer(format_, static_cast<int>(length - zeros), buffer + fillOffset);
    std::fill_n(buffer + fillOffset + (length - zeros), zeros, 0.0f);
    streamSample_ += length - zeros;

    int64_t count = length - holdBack;
    // Stored before the first-block correction below, because the next memmove is measured from
    // the buffer's start. For the first mono block it is 4088 although 4084 samples are handed
    // out, and that moves samples 4088 to 4095 to the front.
    lastCount = std::max<int64_t>(count, 0);
    const float* pointer = buffer + history;
    // A jump to a loop that starts at sample 0 is excluded: there the history holds the frames
    // before the loop end, and they belong in front of the block.
    if (!loopJump && position == 0)
    {
        // The first block of the data: what lies before it is the zeroed history, not data.
        pointer += history;
        count -= history;
    }
    // Position stays where it is, so further calls at the end of the data return empty blocks as
    // well.
    if (count <= 0)
        return {0, pointer};
    position += count;
    return {static_cast<int>(count), pointer};
}

void WavFileCursor::DiskSamplesToBuffer(const MYWAVEFORMATEX& format, int count, float* out) noexcept
{
    const size_t bytesPerSample = format.wBitsPerSample / 8u;
    if (!isDecodable(format.wFormatTag, format.wBitsPerSample) || count <= 0)
        return;
    // Bounded by rawBuffer, which the constructor sizes at bits × 512 bytes, the same as 4096
    // samples of the file's width.
    const size_t samples = std::min<size_t>(static_cast<size_t>(count), rawBuffer.size() / bytesPerSample);
    const size_t bytes = samples * bytesPerSample;

    // An end-of-file mark left by an earlier read would make this read fail at once.
    stream_.clear();
    stream_.read(rawBuffer.data(), static_cast<std::streamsize>(bytes));
    const size_t got = static_cast<size_t>(std::max<std::streamsize>(stream_.gcount(), 0));
    // A short read (the file shrank, a read error) must not replay the previous block's bytes.
    std::fill(rawBuffer.begin() + static_cast<std::ptrdiff_t>(got), rawBuffer.begin() + static_cast<std::ptrdiff_t>(bytes), '\0');
    decodeSamples(format.wFormatTag, format.wBitsPerSample, rawBuffer.data(), bytesPerSample, out, samples);
}

// ---------------------------------------------------------------------------
// WavFile

WavFile::WavFile(const std::filesystem::path& path, int maxChannels, int padFrames)
{
    readWavData(path, maxChannels, padFrames);
}

// Everything is collected in locals and moved into the members at the end, so an exception on the
// way leaves the object as it was. With several "fmt " or "data" chunks the last one of each
// counts.
void WavFile::readWavData(const std::filesystem::path& path, int maxChannels, int padFrames)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    const int64_t length = fileLength(in);
    checkRiffWave(in);

    MYWAVEFORMATEX format;
    std::vector<char> data;
    ChunkHeader header;
    while (readChunkHeader(in, header))
    {
        // Sizes of 2 GiB and more are refused here for every chunk, not only for "data".
        if (static_cast<int32_t>(header.size) < 0)
            throw std::runtime_error(chunkLengthMessage);
        const int64_t body = in.tellg();
        if (chunkIdEquals(header.id, "fmt "))
        {
            format = readFormat(in, header.size);
        }
        else if (chunkIdEquals(header.id, "data"))
        {
            // The size comes from the file: never allocate more than the file holds.
            data.assign(static_cast<size_t>(std::clamp<int64_t>(length - body, 0, header.size)), '\0');
            in.read(data.data(), static_cast<std::streamsize>(data.size()));
            // Shrinks the buffer to the bytes really read, so the frame count below never includes
            // data that did not arrive.
            data.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        }
        in.clear();
        in.seekg(nextChunk(body, header.size));
    }

    // A mismatch matters only for forms that get converted. Other forms are not decoded: they
    // yield silence of the length their block alignment implies.
    const bool decodable = isDecodable(format.wFormatTag, format.wBitsPerSample);
    if (decodable && format.nBlockAlign != 0 && !blockAlignMatches(format))
        throw std::runtime_error(waveMessage);

    // A missing format or empty data empties the object without an exception; sampleRate_ keeps
    // its earlier value.
    if (format.nBlockAlign == 0 || data.empty())
    {
        samples_.clear();
        numChannels_ = 0;
        numFrames_ = 0;
        return;
    }

    const uint32_t channels = std::min<uint32_t>(static_cast<uint32_t>(std::max(maxChannels, 0)), format.nChannels);
    const int64_t frames = static_cast<int64_t>(data.size() / format.nBlockAlign);
    const int64_t pad = std::max(padFrames, 0);
    // Neighbouring channels share one gap of pad frames. With 2 channels, 100 frames and a pad of
    // 4, channel 0 starts at 4 and channel 1 at 108, ending at 208 of 216 samples; the remainder
    // stays zero.
    std::vector<float> planar(static_cast<size_t>(channels * (frames + 2 * pad)), 0.0f);
    if (decodable)
    {
        const size_t bytesPerSample = format.wBitsPerSample / 8u;
        // Each channel starts at its own sample within the first frame and steps by whole frames,
        // which turns interleaved data into planar.
        for (uint32_t c = 0; c < channels; ++c)
            decodeSamples(format.wFormatTag, format.wBitsPerSample, data.data() + c * bytesPerSample,
                          format.nBlockAlign, planar.data() + c * (frames + pad) + pad, static_cast<size_t>(frames));
    }

    sampleRate_ = format.nSamplesPerSec;
    numChannels_ = channels;
    // Counts the file's frames only, without the padding that samples_ also holds.
    numFrames_ = static_cast<int32_t>(frames);
    samples_ = std::move(planar);
}

void WavFile::write(const std::filesystem::path& path, int bitsPerSample) const
{
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        throw std::runtime_error(bitsMessage);
    // The header holds 16-bit channel and 32-bit size fields.
    if (numChannels_ == 0 || numChannels_ > 0xFFFF)
        throw std::runtime_error(saveMessage);

    const uint64_t channels = numChannels_;
    // The length comes from samples_ itself, not from numFrames_, so the loop below stays inside
    // the vector. Samples that do not fill all channels are left out.
    const uint64_t frames = samples_.size() / channels;
    const uint64_t bytesPerSample = static_cast<uint64_t>(bitsPerSample) / 8;
    const uint64_t dataSize = frames * bytesPerSample * channels;
    // The RIFF size field counts the 36 header bytes after it plus the data, so it is the first
    // field to overflow. The sum is 64-bit, so the test itself cannot wrap.
    if (dataSize + 36 > 0xFFFFFFFFu)
        throw std::runtime_error(saveMessage);

    const uint32_t rate = integerSampleRate(sampleRate_);
    constexpr size_t flushSize = 1 << 16;
    std::vector<char> bytes;
    // The buffer is tested once per frame, so it can pass flushSize by part of a frame; the extra
    // room usually saves a reallocation.
    bytes.reserve(flushSize + 64);
    putId(bytes, "RIFF");
    putU32(bytes, static_cast<uint32_t>(dataSize + 36));
    putId(bytes, "WAVE");
    putId(bytes, "fmt ");
    putU32(bytes, 16);
    // 32 bits means float here, never integer PCM, so a 32-bit integer file that is read and
    // written again changes its format.
    putU16(bytes, bitsPerSample == 32 ? floatTag : pcmTag);
    putU16(bytes, static_cast<uint32_t>(channels));
    putU32(bytes, rate);
    putU32(bytes, static_cast<uint32_t>(rate * channels * bytesPerSample));
    putU16(bytes, static_cast<uint32_t>(channels * bytesPerSample));
    putU16(bytes, static_cast<uint32_t>(bitsPerSample));
    putId(bytes, "data");
    putU32(bytes, static_cast<uint32_t>(dataSize));

    // Write beside the target and rename over it, so that a failure never leaves half a file in its place.
    std::filesystem::path temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0)
        throw std::runtime_error(saveMessage);
    bool ok = true;
    // Replacing a file by rename would give it the temporary's permissions, so those of an
    // existing regular file are copied over first. If that fails, the whole write fails.
    struct stat existing{};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;

    for (uint64_t frame = 0; ok && frame < frames; ++frame)
    {
        for (uint64_t c = 0; c < channels; ++c)
        {
            // samples_ is planar: sample `frame` of channel c lies c × frames further on. The
            // inner loop over channels produces the interleaved order of the file.
            const float sample = samples_[c * frames + frame];
            if (bitsPerSample == 32)
            {
                uint32_t word;
                std::memcpy(&word, &sample, sizeof word);
                putU32(bytes, word);
                continue;
            }
            int32_t value = toInteger(sample, bitsPerSample);
            // 8-bit WAVE data is unsigned, so -128 to 127 moves to 0 to 255, the reverse of the
            // step in decodeSamples.
            if (bitsPerSample == 8)
                value += 128;
            const auto word = static_cast<uint32_t>(value);
            // Low byte first. For 24 bits the top byte of the word is left out, which keeps two's
            // complement intact: -1 is written as FF FF FF.
            for (uint64_t b = 0; b < bytesPerSample; ++b)
                bytes.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
        }
        if (bytes.size() >= flushSize)
        {
            ok = writeAll(fd, bytes.data(), bytes.size());
            bytes.clear();
        }
    }
    // Writes what the last flush left; for a short or empty file that includes the header, which
    // shares this buffer.
    ok = ok && writeAll(fd, bytes.data(), bytes.size());
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // a file with missing contents.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even after an earlier failure; its own
    // error counts as a failed write.
    ok = (::close(fd) == 0) && ok;
    // The rename replaces the target in one step, so other readers see either the old file or the
    // complete new one.
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        ::unlink(temporary.c_str());
        throw std::runtime_error(saveMessage);
    }
}
