#pragma once

// The references a JUCE project of an exported design needs so that the linker
// keeps each module's source file, and with it the static object that
// registers the module: one INIT_STATIC_FILE line per part of each used kind.

#include <string>

class CModuleFactory;

/// "INIT_STATIC_FILE(<file name>);\n" for the audio part, then with "_Gui" for the GUI part, of every
/// description marked for serialising, in module-id order. "MV " and "Morvalent " are taken out of the id
/// before it becomes a file name. // [GUI thread]
std::string ExportLibraryMacros(const CModuleFactory& factory);
