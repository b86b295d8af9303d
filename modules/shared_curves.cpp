/*
 * Turns a sample rate into a table key and a pitch into hertz.
 */
#include "modules/shared_curves.h"

#include <cmath>

#include "modules/osc_tables.h"

namespace shared_curves
{

int rateKey(float sampleRate) noexcept
{
    return osc_tables::RateKey(sampleRate);
}

double octavePitchToHz(double pitch) noexcept
{
    // Pitch 0.5 gives 440, 0.6 gives 880.
    return 440.0 * std::exp2(10.0 * pitch - 5.0);
}

} // namespace shared_curves
