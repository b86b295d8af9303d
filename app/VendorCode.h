#pragma once
// The four-character vendor code exported plug-ins carry.

#include <string>

/// `code` when it is four ASCII letters or digits with an upper-case letter among them;
/// otherwise a code made from the letters of `vendorName`. Always four characters. // [any thread]
std::string SanitizeVendor4charCode(const std::string& code, const std::string& vendorName);
