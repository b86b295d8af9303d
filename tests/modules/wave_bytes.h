#pragma once

// Builds small RIFF/WAVE files byte by byte, including malformed ones, and a
// fixture with a fresh temporary folder to write them into.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline std::string le16(uint32_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string le32(uint32_t value)
{
    return le16(value & 0xFFFF) + le16(value >> 16);
}

/// Samples as 16-bit little-endian bytes.
inline std::string pcm16(const std::vector<int>& samples)
{
    std::string bytes;
    for (int s : samples)
        bytes += le16(static_cast<uint16_t>(static_cast<int16_t>(s)));
    return bytes;
}

/// 16-bit interleaved data whose sample i holds i (mod 32768), so any sample shows where it came from.
inline std::string countingPcm16(int samples)
{
    std::string bytes;
    for (int i = 0; i < samples; ++i)
        bytes += le16(static_cast<uint32_t>(i % 32768));
    return bytes;
}

/// The value the reader gives sample i of countingPcm16.
inline float countingSample(int64_t i)
{
    return static_cast<float>(i % 32768) / 32768.0f;
}

class WaveBytes
{
public:
    /// A "fmt " chunk; the block align defaults to channels × bytes per sample.
    WaveBytes& fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits,
                   std::optional<uint32_t> blockAlign = std::nullopt)
    {
        const uint32_t align = blockAlign.value_or(channels * (bits / 8));
        return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits));
    }

    /// A chunk with a pad byte after an odd-sized body.
    WaveBytes& chunk(std::string_view id, const std::string& body)
    {
        return chunkWithSize(id, static_cast<uint32_t>(body.size()), body);
    }

    /// A chunk whose size field says `size`, whatever the body holds.
    WaveBytes& chunkWithSize(std::string_view id, uint32_t size, const std::string& body)
    {
        chunks_ += std::string(id) + le32(size) + body;
        if (body.size() % 2 == 1)
            chunks_ += '\0';
        return *this;
    }

    WaveBytes& data(const std::string& body) { return chunk("data", body); }

    /// A "smpl" chunk with one loop record and the given loop count.
    WaveBytes& smpl(uint32_t start, uint32_t end, uint32_t loopCount = 1)
    {
        std::string body;
        for (int i = 0; i < 7; ++i)
            body += le32(0);
        body += le32(loopCount) + le32(0);
        body += le32(0) + le32(0) + le32(start) + le32(end) + le32(0) + le32(0);
        return chunk("smpl", body);
    }

    /// "RIFF", size, "WAVE" and the chunks.
    std::string bytes() const { return "RIFF" + le32(static_cast<uint32_t>(chunks_.size() + 4)) + "WAVE" + chunks_; }

private:
    std::string chunks_;
};

class WaveFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvalent-wav-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    /// Writes the bytes to a file in the folder and gives its UTF-8 path.
    std::string writeFile(const std::string& name, const std::string& bytes) const
    {
        const auto path = root / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path root;
};
