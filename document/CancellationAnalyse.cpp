/*
 * Reads a binary snapshot of engine modules into records, then picks out the engine-added ones
 * whose wiring no other shares. Reading is sequential and tolerates a short file: whatever was
 * complete before the end stays in the list. Destinations are stored as raw addresses and become
 * handle and voice pairs only when getOrphans looks them up in the same list, so the list must be
 * fully read first.
 */
#include "document/CancellationAnalyse.h"

#include <fstream>
#include <map>

#include "foundation/conversion.h"

namespace
{
/// A binary file read field by field, knowing how much is left.
class SnapshotReader
{
public:
    // The size is found by seeking to the end and back. A file that did not open, or whose size
    // cannot be told, leaves remaining_ at 0, so every later read of a field fails.
    explicit SnapshotReader(const std::wstring& fileName) : file_(WStringToUtf8(fileName), std::ios::binary)
    {
        if (!file_)
            return;
        file_.seekg(0, std::ios::end);
        const std::streamoff end = file_.tellg();
        file_.seekg(0, std::ios::beg);
        remaining_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    }

    bool isOpen() const { return file_.is_open(); }
    uint64_t remaining() const { return remaining_; }

    /// Reads `size` bytes; false (and nothing read) when fewer are left.
    bool read(void* into, uint64_t size)
    {
        if (size > remaining_)
            return false;
        file_.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
        if (!file_)
            return false;
        remaining_ -= size;
        return true;
    }
    // Copies raw bytes into the value, so the field's width and byte order in the file must match
    // those in memory.
    template <class T> bool read(T& value) { return read(&value, sizeof value); }

private:
    std::ifstream file_;
    uint64_t remaining_ = 0;
};
} // namespace

void CancellationAnalyse(DocumentApplication*, const std::wstring&, const std::wstring&) {}

int32_t serializeCancelationSnapshot(const std::wstring& fileName, std::list<mod_an>& records)
{
    SnapshotReader in(fileName);
    if (!in.isOpen())
        return -1;

    int32_t blockSize = 0;
    // A missing or negative block size counts as 0, and then no sample data is expected after any
    // plug.
    if (!in.read(blockSize) || blockSize < 0)
        blockSize = 0;
    const uint64_t blockBytes = static_cast<uint64_t>(blockSize) * sizeof(float);

    for (;;)
    {
        uint64_t address = 0;
        int32_t handle = 0;
        int32_t voice = 0;
        int32_t plugCount = 0;
        // Running out of data here is the normal end of the loop. The three fields take 16 bytes,
        // and a record cut inside them is not added.
        if (!in.read(address) || !in.read(handle) || !in.read(voice))
            break;
        mod_an& record = records.emplace_back();
        record.address = static_cast<uintptr_t>(address);
        record.handle = handle;
        record.voice = voice;
        // The record is already in the list, so a cut at this point leaves it without plugs, and
        // getOrphans passes over it.
        if (!in.read(plugCount))
            break;

        bool cut = false;
        for (int32_t p = 0; p < plugCount && !cut; ++p)
        {
            int32_t connections = 0;
            if (!in.read(connections))
            {
                cut = true;
                break;
            }
            // Every plug carries its block, whether or not it leads anywhere.
            mod_an::plug& plug = record.plugs.emplace_back();
            // Sizes come from the file: nothing larger than what is left is ever allocated.
            if (connections > 0)
            {
                // The product is formed in 64 bits, so it cannot wrap. A count of 1000 needs 8000
                // bytes; with 500 left the reading stops, and the plug stays in the record without
                // destinations.
                const uint64_t bytes = static_cast<uint64_t>(connections) * sizeof(uint64_t);
                if (bytes > in.remaining())
                {
                    cut = true;
                    break;
                }
                plug.destinations.resize(static_cast<size_t>(connections));
                cut = !in.read(plug.destinations.data(), bytes);
            }
            if (!cut && blockSize > 0)
            {
                if (blockBytes > in.remaining())
                {
                    cut = true;
                    break;
                }
                plug.samples.resize(static_cast<size_t>(blockSize));
                cut = !in.read(plug.samples.data(), blockBytes);
            }
        }
        if (cut)
            break;
    }
    return blockSize;
}

namespace
{
// The template lets one search serve both the const and the non-const list; it is linear and the
// first match wins.
template <class Records> std::pair<int32_t, int32_t> lookup(uint64_t address, Records& records)
{
    for (const mod_an& record : records)
    {
        if (static_cast<uint64_t>(record.address) == address)
            return {record.handle, record.voice};
    }
    return {-1, -1};
}
} // namespace

std::pair<int32_t, int32_t> lookupHandleFromAddress(uint64_t address, const std::list<mod_an>& records)
{
    return lookup(address, records);
}

std::pair<int32_t, int32_t> lookupHandleFromAddress2(uint64_t address, std::list<mod_an>& records)
{
    return lookup(address, records);
}

std::vector<orphan_entry> getOrphans(const std::list<mod_an>& records)
{
    std::vector<orphan_entry> result;
    std::map<std::string, int> counts;
    for (const mod_an& record : records)
    {
        if (record.handle < -9999 || record.handle > -1 || record.plugs.empty())
            continue;
        std::string signature;
        for (const mod_an::plug& plug : record.plugs)
        {
            // Each plug adds "0:" and then its destinations in file order. A plug leading to
            // handle 12, voice 0, followed by one leading nowhere, gives "0:12/0,0:". An address
            // without a record adds "-1/-1,".
            signature += "0:";
            for (uint64_t destination : plug.destinations)
            {
                const auto [handle, voice] = lookupHandleFromAddress(destination, records);
                signature += std::to_string(handle) + "/" + std::to_string(voice) + ",";
            }
        }
        // Counting must come before the push, which moves the string away.
        ++counts[signature];
        result.push_back({record.handle, record.voice, std::move(signature)});
    }
    for (const auto& [signature, count] : counts)
    {
        if (count < 2)
            continue;
        // Every holder of a shared signature goes, not just the surplus ones.
        std::erase_if(result, [&signature = signature](const orphan_entry& e) { return e.signature == signature; });
    }
    return result;
}

void printAudioData(char, const std::vector<float>&) {}
