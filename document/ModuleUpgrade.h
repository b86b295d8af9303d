#pragma once

// Swapping one module for another while keeping the user's work: obsolete kinds
// of older documents give way to their successors, and a replacement or a
// deletion that keeps the signal path moves wires by the same pin-matching rule.
//
// GUI thread only.

#include <map>
#include <string>

/// Obsolete module id to the id of its successor; exact, case-sensitive matches.
const std::map<std::wstring, std::wstring>& moduleUpgrades();

/// The edit distance of two texts: one insertion, deletion or substitution costs 1.
unsigned levenshtein_distance(const std::wstring& a, const std::wstring& b);
