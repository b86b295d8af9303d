#pragma once

/// Installs what both programs take from this library at start-up, before the
/// application's InitInstance: the module code skeleton writer and the .vstpreset
/// and .aupreset readers and writers of the preset commands (process-wide). // [GUI thread]
void installProgramServices();
