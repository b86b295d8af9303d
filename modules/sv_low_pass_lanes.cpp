#include "modules/sv_low_pass_lanes.h"

#include <cstring>

namespace
{
using Vector = float __attribute__((vector_size(16)));
using Mask = int __attribute__((vector_size(16)));
constexpr int vectors = sv_low_pass::maxLanes / 4;

Vector load(const float* from) noexcept
{
    Vector v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

void store(float* to, Vector v) noexcept
{
    std::memcpy(to, &v, sizeof v);
}

/// Rows to columns: four lanes' four samples become four samples' four lanes, and back.
void transpose(Vector& a, Vector& b, Vector& c, Vector& d) noexcept
{
    const Vector t0 = __builtin_shuffle(a, b, Mask{0, 4, 1, 5});
    const Vector t1 = __builtin_shuffle(a, b, Mask{2, 6, 3, 7});
    const Vector t2 = __builtin_shuffle(c, d, Mask{0, 4, 1, 5});
    const Vector t3 = __builtin_shuffle(c, d, Mask{2, 6, 3, 7});
    a = __builtin_shuffle(t0, t2, Mask{0, 1, 4, 5});
    b = __builtin_shuffle(t0, t2, Mask{2, 3, 6, 7});
    c = __builtin_shuffle(t1, t3, Mask{0, 1, 4, 5});
    d = __builtin_shuffle(t1, t3, Mask{2, 3, 6, 7});
}
} // namespace

void sv_low_pass::step(Lane* lanes, int used, int count) noexcept
{
    // Lanes past the used ones repeat the last: they write its values again, and their state is dropped.
    const float* in[maxLanes];
    float* out[maxLanes];
    Vector f[vectors], q[vectors], l[vectors], b[vectors];
    for (int k = 0; k < maxLanes; ++k)
    {
        const Lane& lane = lanes[k < used ? k : used - 1];
        in[k] = lane.in;
        out[k] = lane.out;
        f[k / 4][k % 4] = lane.freqFactor;
        q[k / 4][k % 4] = lane.damping;
        l[k / 4][k % 4] = lane.low;
        b[k / 4][k % 4] = lane.band;
    }
    const auto sample = [&](int v, Vector x) noexcept {
        l[v] += f[v] * b[v];
        const Vector h = x - q[v] * b[v] - l[v];
        b[v] += f[v] * h;
        return l[v];
    };
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Vector x[vectors][4];
        for (int v = 0; v < vectors; ++v)
        {
            for (int r = 0; r < 4; ++r)
                x[v][r] = load(in[4 * v + r] + j);
            transpose(x[v][0], x[v][1], x[v][2], x[v][3]);
        }
        for (int s = 0; s < 4; ++s)
            for (int v = 0; v < vectors; ++v)
                x[v][s] = sample(v, x[v][s]);
        for (int v = 0; v < vectors; ++v)
        {
            transpose(x[v][0], x[v][1], x[v][2], x[v][3]);
            for (int r = 0; r < 4; ++r)
                store(out[4 * v + r] + j, x[v][r]);
        }
    }
    for (; j < count; ++j)
        for (int v = 0; v < vectors; ++v)
        {
            const Vector y = sample(v, Vector{in[4 * v][j], in[4 * v + 1][j], in[4 * v + 2][j], in[4 * v + 3][j]});
            for (int r = 0; r < 4; ++r)
                out[4 * v + r][j] = y[r];
        }
    for (int k = 0; k < used; ++k)
    {
        lanes[k].low = l[k / 4][k % 4];
        lanes[k].band = b[k / 4][k % 4];
    }
}
