#pragma once

// The debug snapshot: a configuration file beside the program switches the
// engine into cancellation mode and names the sample time at which one block
// of every audio output, with the graph's wires, is written to the user's
// document folder.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

class BundleInfo;
class EventProcessor;

namespace debug_snapshot
{
/// What the configuration file says.
struct Configuration
{
    bool present = false;      ///< the file exists: cancellation mode
    int64_t snapshotTime = -1; ///< -1: no snapshot (absent, not a whole number, or the file does not parse)
};

/// The program whose configuration file and folders snapshots use; null: the running program. // [thread that builds the graph]
void useBundleInfo(const BundleInfo* bundle);
/// Reads the program's file with the extension "xml", when there is one. // [thread that builds the graph]
Configuration readConfiguration();
/// The snapshot time a configuration text names; -1 when it names none. // [any thread]
int64_t parseSnapshotTime(std::string_view text);

/// Ids of modules within one snapshot: 1, 2, … in the order they are first named.
class ModuleIds
{
public:
    /// The module's id, given on first use. // [audio thread, while a snapshot is written]
    uint64_t of(const EventProcessor* module);

private:
    std::unordered_map<const EventProcessor*, uint64_t> ids_;
};

/// The two open files of one snapshot; either is closed when it goes.
struct Files
{
    std::FILE* data = nullptr;
    std::FILE* index = nullptr; ///< may be null: no index lines
    ModuleIds ids;
};

/// Makes the snapshot folder and opens a data file that did not exist and its index; the data file
/// is null when either cannot be made (reported once per process on standard error). // [audio thread]
Files openFiles();
/// Closes what is open. // [audio thread]
void closeFiles(Files& files);
} // namespace debug_snapshot
