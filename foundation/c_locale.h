#pragma once

#include <clocale>
#include <locale.h>

namespace morvalent
{
/// The "C" locale, made once and never freed, so that number text is read with "."
/// whatever locale the process runs in (for the `strtod_l` family).
locale_t cLocale() noexcept;
} // namespace morvalent
