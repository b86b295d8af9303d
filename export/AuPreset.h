#pragma once

// .aupreset files: a fixed property list whose MVPRESET string is one program's
// preset text.

#include <string>

namespace AuPresetUtil
{
/// Writes the preset file at `fileName` (through a temporary file beside it, so a
/// failure leaves any file there as it was). `type`, `manufacturer` and `subtype` are
/// four-character codes. False when the file was not written; errno tells why.
bool WritePreset(const std::wstring& fileName, const std::string& name, const std::string& type,
                 const std::string& manufacturer, const std::string& subtype, std::string presetText);

/// The text under MVPRESET, entities decoded; empty when the file can't be read or holds none.
std::string ReadPreset(const std::wstring& fileName);
} // namespace AuPresetUtil
