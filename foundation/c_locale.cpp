#include "foundation/c_locale.h"

namespace morvalent
{
locale_t cLocale() noexcept
{
    // Kept for the life of the process: number conversions may run in other
    // statics' destructors at exit.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace morvalent
