#pragma once

// Designs exported once per test program by the real export (kind 6) from a
// headless application with the program's module database, in a home of its
// own; the bundles are kept in a folder of their own until the program ends.
// Each test loads a copy of a bundle, so a test that damages one or unloads
// its library leaves the others alone.

#include <filesystem>
#include <string>

namespace vorn_host
{

struct ExportedDesigns
{
    std::filesystem::path folder;
    std::filesystem::path tone; ///< "Tone": an Oscillator at 440 Hz into "Out L" and "Out R"
    std::filesystem::path gain; ///< "Gain": the Oscillator times a Slider "Level" (an exported parameter) into "Out"
    std::filesystem::path keys; ///< "Keys": a MIDI input into Midi to CV, whose "Gate" is the output
    std::filesystem::path plugged; ///< "Plugged": the module file "RuntimeTone.mvm" (440 Hz, level 0.5) into "Out"
    std::string error;          ///< why the export did not give the bundles
};

/// The exported designs, made on first use. [test thread]
const ExportedDesigns& exportedDesigns();

/// A fresh copy of a bundle, under a new name of the same extension. [test thread]
std::filesystem::path copyBundle(const std::filesystem::path& bundle);

} // namespace vorn_host
