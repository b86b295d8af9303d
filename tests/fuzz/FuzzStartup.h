#pragma once

// What every fuzz target installs before its first input: the services and module
// registrations the programs install at start-up, so that a fuzz target reads and
// builds the same module kinds the programs do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz
{
/// Installs the SDK, document and preset-file services and links the built-in, SDK-registered
/// and editor modules, as the programs' start-up does; once per process, later calls do nothing.
/// With MORVALENT_FUZZ_MODULE_LISTING naming a file, writes moduleDatabaseListing()
/// there and ends the process (the test comparing it with the program's database).
void startAsThePrograms();

/// The module database, one line per kind in id order: its id, then " builds" when the
/// engine can make a module of it.
std::string moduleDatabaseListing();

/// The id of every module kind of the database, in id order, escaped for an XML attribute.
std::vector<std::string> moduleKindIds();

/// A text escaped for an XML attribute (&, <, > and ").
std::string escapedAttribute(const std::string& text);

/// True for a kind whose module writes a file of its own when it runs (the recorder writes where its pin says).
bool kindWritesFiles(const std::string& kind);

/// A DSP patch: a container (id 1) holding one module of each kind of `kinds` from `first`, at most
/// `count` of them, with ids from 2.
std::string everyKindPatch(const std::vector<std::string>& kinds, size_t first = 0, size_t count = SIZE_MAX);
} // namespace fuzz
