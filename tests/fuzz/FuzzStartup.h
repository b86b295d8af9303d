#pragma once

// What every fuzz target installs before its first input: the services and module
// registrations the programs install at start-up, so that a fuzz target reads and
// builds the same module kinds the programs do.

#include <string>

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
} // namespace fuzz
