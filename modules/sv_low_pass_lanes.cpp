/*
 * Runs the low-pass recurrence for one to sixteen filters. A single lane takes a scalar loop; more
 * lanes are packed four to a vector, one filter per element. The vector path reads four samples
 * per lane, transposes them so that each vector holds one moment in time, steps those moments in
 * order, then transposes back and stores. Leftover samples go one at a time, and the states return
 * to the lanes at the end.
 */
#include "modules/sv_low_pass_lanes.h"

#include <cstring>

namespace
{
using Vector = float __attribute__((vector_size(16)));

Vector load(const float* from) noexcept
{
    // Copying through memcpy lets the samples lie at any alignment.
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
    // Here t0 becomes a0 b0 a1 b1 and t2 becomes c0 d0 c1 d1, so the new a is a0 b0 c0 d0.
    const Vector t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Vector t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Vector t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Vector t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

/// `groups` vectors of four lanes; lanes past the used ones repeat the last: they write its values
/// again, and their state is dropped.
template <int groups>
void stepGroups(sv_low_pass::Lane* lanes, int used, int count) noexcept
{
    constexpr int width = 4 * groups;
    const float* in[width];
    float* out[width];
    Vector f[groups], q[groups], l[groups], b[groups];
    for (int k = 0; k < width; ++k)
    {
        // With five lanes in two groups, slots 5 to 7 repeat lane 4.
        const sv_low_pass::Lane& lane = lanes[k < used ? k : used - 1];
        in[k] = lane.in;
        out[k] = lane.out;
        f[k / 4][k % 4] = lane.freqFactor;
        q[k / 4][k % 4] = lane.damping;
        l[k / 4][k % 4] = lane.low;
        b[k / 4][k % 4] = lane.band;
    }
    const auto sample = [&](int v, Vector x) noexcept {
        // The order matters: low moves by the old band, h uses the new low, and band moves last.
        l[v] += f[v] * b[v];
        const Vector h = x - q[v] * b[v] - l[v];
        b[v] += f[v] * h;
        return l[v];
    };
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Vector x[groups][4];
        for (int v = 0; v < groups; ++v)
        {
            // All four samples of a lane are loaded before any is stored, so output may overwrite
            // that lane's input.
            for (int r = 0; r < 4; ++r)
                x[v][r] = load(in[4 * v + r] + j);
            transpose(x[v][0], x[v][1], x[v][2], x[v][3]);
        }
        for (int s = 0; s < 4; ++s)
            for (int v = 0; v < groups; ++v)
                x[v][s] = sample(v, x[v][s]);
        for (int v = 0; v < groups; ++v)
        {
            transpose(x[v][0], x[v][1], x[v][2], x[v][3]);
            for (int r = 0; r < 4; ++r)
                store(out[4 * v + r] + j, x[v][r]);
        }
    }
    // The last one to three samples are gathered across the lanes one moment at a time.
    for (; j < count; ++j)
        for (int v = 0; v < groups; ++v)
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

/// One filter alone: the vectors would only add their shuffles.
void stepOne(sv_low_pass::Lane& lane, int count) noexcept
{
    const float f = lane.freqFactor;
    const float q = lane.damping;
    float l = lane.low;
    float b = lane.band;
    for (int j = 0; j < count; ++j)
    {
        l += f * b;
        const float h = lane.in[j] - q * b - l;
        b += f * h;
        lane.out[j] = l;
    }
    lane.low = l;
    lane.band = b;
}
} // namespace

void sv_low_pass::step(Lane* lanes, int used, int count) noexcept
{
    // As few vectors as hold the lanes: a voice woken alone costs what it costs alone.
    switch ((used + 3) / 4)
    {
    // Rounding up gives one vector for 4 lanes and two for 5.
    case 1: used == 1 ? stepOne(lanes[0], count) : stepGroups<1>(lanes, used, count); break;
    case 2: stepGroups<2>(lanes, used, count); break;
    case 3: stepGroups<3>(lanes, used, count); break;
    default: stepGroups<4>(lanes, used, count); break;
    }
}
