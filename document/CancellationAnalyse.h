#pragma once

// The editor-side reader of the engine's cancellation snapshots and the search
// for engine-added modules whose wiring has no twin (orphans). A diagnostic:
// nothing in the program calls it yet.
//
// GUI thread only.

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

class DocumentApplication;

/// One engine module of a snapshot, in file order.
struct mod_an
{
    /// One audio output pin: where its connections lead and its last block.
    struct plug
    {
        std::vector<uint64_t> destinations;
        std::vector<float> samples;
    };

    uintptr_t address = 0; ///< the module's address in the running engine: an identity only
    int32_t handle = 0;
    int32_t voice = 0;
    std::vector<plug> plugs;
};

/// An engine-added module whose signature no other such module shares.
struct orphan_entry
{
    int32_t handle = 0;
    int32_t voice = 0;
    std::string signature;
};

/// The analysis entry point; it does nothing yet.
void CancellationAnalyse(DocumentApplication* application, const std::wstring& first, const std::wstring& second);

/// Appends the file's records; the block size, or -1 when the file cannot be opened. Counts that
/// claim more than the rest of the file holds end the reading as a cut would; a negative block size is 0.
int32_t serializeCancelationSnapshot(const std::wstring& fileName, std::list<mod_an>& records);

/// Handle and voice of the first record with that address; (-1, -1) when none has it.
std::pair<int32_t, int32_t> lookupHandleFromAddress(uint64_t address, const std::list<mod_an>& records);
std::pair<int32_t, int32_t> lookupHandleFromAddress2(uint64_t address, std::list<mod_an>& records);

/// The engine-added modules (handles -9999 to -1, with plugs) whose signature is unique.
std::vector<orphan_entry> getOrphans(const std::list<mod_an>& records);

/// Prints one channel's samples; does nothing.
void printAudioData(char channel, const std::vector<float>& samples);
