#include "engine/EllipticLowPass.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{
using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// Descending Landen moduli of k; ten steps take any modulus used here below 1e-300.
std::vector<double> landen(double k)
{
    std::vector<double> moduli;
    for (int i = 0; i < 10 && k > 1e-15; ++i)
    {
        const double kc = std::sqrt(std::max(0.0, 1.0 - k * k));
        k = (k / (1.0 + kc)) * (k / (1.0 + kc));
        moduli.push_back(k);
    }
    return moduli;
}

// The ascending Landen recursion from the degenerate (k = 0) values of the functions.
complex ascend(complex w, const std::vector<double>& moduli)
{
    for (size_t n = moduli.size(); n-- > 0;)
        w = (1.0 + moduli[n]) * w / (1.0 + moduli[n] * w * w);
    return w;
}

// cd(uK, k) and sn(uK, k), arguments in units of the quarter period K.
complex cde(complex u, double k)
{
    return ascend(std::cos(u * pi / 2.0), landen(k));
}

complex sne(complex u, double k)
{
    return ascend(std::sin(u * pi / 2.0), landen(k));
}

// Inverse of cde, then of sne: u with cd(uK, k) = w.
complex acde(complex w, double k)
{
    const std::vector<double> v = landen(k);
    double previous = k;
    for (double modulus : v)
    {
        w = w / (1.0 + std::sqrt(1.0 - w * w * previous * previous)) * 2.0 / (1.0 + modulus);
        previous = modulus;
    }
    return 2.0 / pi * std::acos(w);
}

complex asne(complex w, double k)
{
    return 1.0 - acde(w, k);
}

// The selectivity k that order N reaches with discrimination k1 (the degree equation).
double selectivity(int order, double k1)
{
    const double k1c = std::sqrt(1.0 - k1 * k1);
    double product = 1.0;
    for (int i = 1; i <= order / 2; ++i)
        product *= sne(complex((2.0 * i - 1.0) / order, 0.0), k1c).real();
    const double kc = std::pow(k1c, order) * std::pow(product, 4);
    return std::sqrt(std::max(0.0, 1.0 - kc * kc));
}

complex bilinear(complex s)
{
    return (1.0 + s) / (1.0 - s);
}
} // namespace

EllipticLowPass EllipticLowPass::design(int order, double passEdge, double stopEdge, double rippleDb)
{
    order = std::clamp(order, 1, 10);
    EllipticLowPass filter;
    filter.rippleDb = rippleDb;

    // Pre-warped analog edges; the pass-band edge becomes 1.
    const double wp = std::tan(pi * passEdge);
    const double ws = std::tan(pi * stopEdge);
    const double k = wp / ws;
    const double ep = std::sqrt(std::pow(10.0, rippleDb / 10.0) - 1.0);

    // The stop-band attenuation this order reaches at that selectivity: the degree equation
    // solved for the discrimination by bisection on the attenuation (k falls as it rises).
    double low = 0.0, high = 300.0;
    for (int i = 0; i < 200; ++i)
    {
        const double middle = 0.5 * (low + high);
        const double es = std::sqrt(std::pow(10.0, middle / 10.0) - 1.0);
        if (selectivity(order, ep / es) > k)
            low = middle;
        else
            high = middle;
    }
    filter.stopBandDb = low;
    const double es = std::sqrt(std::pow(10.0, low / 10.0) - 1.0);
    const double k1 = ep / es;

    const double v0 = (complex(0.0, -1.0) * asne(complex(0.0, 1.0 / ep), k1) / double(order)).real();
    auto section = [](complex pole, complex zero, bool firstOrder) {
        BiquadSection s;
        if (firstOrder)
        {
            s = {1.0, 1.0, 0.0, -pole.real(), 0.0};
        }
        else
        {
            s = {1.0, -2.0 * zero.real(), std::norm(zero), -2.0 * pole.real(), std::norm(pole)};
        }
        // Unity gain at DC for every section.
        const double gain = (1.0 + s.a1 + s.a2) / (s.b0 + s.b1 + s.b2);
        s.b0 *= gain;
        s.b1 *= gain;
        s.b2 *= gain;
        return s;
    };

    for (int i = 1; i <= order / 2; ++i)
    {
        const double u = (2.0 * i - 1.0) / order;
        const complex zeta = cde(complex(u, 0.0), k);
        const complex analogZero = complex(0.0, 1.0) / (k * zeta) * wp;
        complex analogPole = complex(0.0, 1.0) * cde(complex(u, -v0), k) * wp;
        analogPole = complex(-std::abs(analogPole.real()), analogPole.imag());
        filter.sections.push_back(section(bilinear(analogPole), bilinear(analogZero), false));
    }
    if (order % 2 == 1)
    {
        const complex analogPole = complex(0.0, 1.0) * sne(complex(0.0, v0), k) * wp;
        filter.sections.push_back(section(bilinear(complex(-std::abs(analogPole.real()), 0.0)), {}, true));
    }
    else if (!filter.sections.empty())
    {
        // An even order starts at the bottom of the ripple.
        const double gain = std::pow(10.0, -rippleDb / 20.0);
        filter.sections.front().b0 *= gain;
        filter.sections.front().b1 *= gain;
        filter.sections.front().b2 *= gain;
    }
    return filter;
}

double EllipticLowPass::magnitude(double frequency) const
{
    const complex z1 = std::polar(1.0, -2.0 * pi * frequency);
    const complex z2 = z1 * z1;
    complex response = 1.0;
    for (const BiquadSection& s : sections)
        response *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return std::abs(response);
}
