#pragma once

// Display names and groups of the older built-in module kinds, which register
// legacy numbers instead of texts. The numbers are stored in descriptions, so the
// tables never change.

#include <cstdint>
#include <string>
#include <unordered_map>

class Module_Info;

/// Legacy name numbers and their display names (process-wide, read-only). // [any thread]
const std::unordered_map<int32_t, std::wstring>& legacyModuleNames();
/// Legacy group numbers and their groups (process-wide, read-only). // [any thread]
const std::unordered_map<int32_t, std::wstring>& legacyModuleGroups();

/// The display name: the name text, or the legacy name of a non-zero number (the name text when the table lacks it).
std::wstring GetName(const Module_Info* description);
/// The name a new module of the kind shows: GetName, or the id when that is empty.
std::wstring displayNameOf(const Module_Info* description);
/// The group: the group text, or the legacy group of a non-zero number (the group text when the table lacks it).
std::wstring GetGroupName(const Module_Info* description);
