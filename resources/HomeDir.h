#pragma once
// The program's own folder.

#include <string>

/// The folder that holds the running program file; worked out once. [any thread]
std::wstring GetHomeDir();
