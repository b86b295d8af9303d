// Writes cpugfx/DitherTile.cpp: the encoder's 64 × 64 blue-noise threshold
// tile, made by a void-and-cluster construction. Not part of the build; run
//   g++ -std=c++20 -O2 cpugfx/tools/make_dither_tile.cpp -o /tmp/make_dither_tile
//   /tmp/make_dither_tile > cpugfx/DitherTile.cpp
// The seed is fixed, so the output is the same on every run.
//
// Each position gets a rank 0..4095 and holds rank / 16, so the ranks
// 16v .. 16v + 15 make up the band of value v. The leading values of the
// first two rows are fixed; those positions are pinned to their value's band
// and take whichever rank in it the construction would give them, or the
// last one left.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 64;
constexpr int kCount = kSide * kSide;
constexpr int kBand = kCount / 256;
constexpr double kSigma = 1.5;
// About a tenth of the tile, on a band boundary: every pinned position is
// then wholly inside the prototype or wholly outside it.
constexpr int kPrototypeCount = 25 * kBand;

constexpr std::array<int, 16> kFirstRow{141, 251, 53, 217, 94, 42, 150, 248, 57, 118, 219, 21, 181, 111, 48, 201};
constexpr std::array<int, 8> kSecondRow{42, 175, 158, 9, 126, 169, 74, 30};

// Energy of every position under a toroidal Gaussian around each set point.
class Energy {
public:
    Energy() : kernel_(kCount), energy_(kCount, 0.0) {
        for (int dy = 0; dy < kSide; ++dy)
            for (int dx = 0; dx < kSide; ++dx) {
                const int wx = std::min(dx, kSide - dx);
                const int wy = std::min(dy, kSide - dy);
                kernel_[dy * kSide + dx] = std::exp(-(wx * wx + wy * wy) / (2.0 * kSigma * kSigma));
            }
    }

    void add(int position, double sign) {
        const int px = position % kSide;
        const int py = position / kSide;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int dx = (x - px + kSide) % kSide;
                const int dy = (y - py + kSide) % kSide;
                energy_[y * kSide + x] += sign * kernel_[dy * kSide + dx];
            }
    }

    // Among the candidates, the position with the most energy (the tightest
    // cluster when they are set points) or the least (the largest void when
    // they are free ones).
    int tightestCluster(const std::vector<bool>& candidates) const { return extreme(candidates, true); }
    int largestVoid(const std::vector<bool>& candidates) const { return extreme(candidates, false); }

private:
    int extreme(const std::vector<bool>& candidates, bool most) const {
        int best = -1;
        for (int i = 0; i < kCount; ++i) {
            if (!candidates[i])
                continue;
            if (best < 0 || (most ? energy_[i] > energy_[best] : energy_[i] < energy_[best]))
                best = i;
        }
        return best;
    }

    std::vector<double> kernel_;
    std::vector<double> energy_;
};

// The required value of each position, -1 where it is free.
std::vector<int> pinnedValues() {
    std::vector<int> value(kCount, -1);
    for (std::size_t x = 0; x < kFirstRow.size(); ++x)
        value[x] = kFirstRow[x];
    for (std::size_t x = 0; x < kSecondRow.size(); ++x)
        value[kSide + x] = kSecondRow[x];
    return value;
}

// The positions that may take rank r next, from those with set[i] == inSet.
// Free positions qualify, and so do the pinned ones of r's band, unless the
// band's pinned positions still to rank need every rank the band has left;
// then only they do. `ranksLeft` counts the band's ranks from r on in the
// direction of the walk.
std::vector<bool> candidatesForRank(int r, int ranksLeft, const std::vector<bool>& set, bool inSet,
                                    const std::vector<int>& pinned) {
    const int band = r / kBand;
    int pinsLeft = 0;
    for (int i = 0; i < kCount; ++i)
        pinsLeft += set[i] == inSet && pinned[i] == band ? 1 : 0;
    std::vector<bool> candidates(kCount, false);
    for (int i = 0; i < kCount; ++i)
        candidates[i] = set[i] == inSet && (pinned[i] == band || (pinned[i] < 0 && pinsLeft < ranksLeft));
    return candidates;
}

}  // namespace

int main() {
    const std::vector<int> pinned = pinnedValues();
    std::vector<bool> free(kCount);
    for (int i = 0; i < kCount; ++i)
        free[i] = pinned[i] < 0;

    // The prototype holds the pinned positions of the bands below its count
    // and random free ones.
    std::mt19937 random(20261216u);
    std::vector<bool> prototype(kCount, false);
    Energy energy;
    int ones = 0;
    for (int i = 0; i < kCount; ++i)
        if (!free[i] && pinned[i] * kBand < kPrototypeCount) {
            prototype[i] = true;
            energy.add(i, 1.0);
            ++ones;
        }
    while (ones < kPrototypeCount) {
        const int position = static_cast<int>(random() % kCount);
        if (prototype[position] || !free[position])
            continue;
        prototype[position] = true;
        energy.add(position, 1.0);
        ++ones;
    }

    // Spread the free points of the prototype: move the tightest cluster
    // into the largest void until that would put it back where it came from.
    // Pinned points stay.
    for (;;) {
        std::vector<bool> movable(kCount);
        for (int i = 0; i < kCount; ++i)
            movable[i] = prototype[i] && free[i];
        const int cluster = energy.tightestCluster(movable);
        prototype[cluster] = false;
        energy.add(cluster, -1.0);
        for (int i = 0; i < kCount; ++i)
            movable[i] = !prototype[i] && free[i];
        const int hole = energy.largestVoid(movable);
        prototype[hole] = true;
        energy.add(hole, 1.0);
        if (hole == cluster)
            break;
    }

    std::vector<int> rank(kCount, -1);

    // Ranks below the prototype's count: take clusters away one by one.
    {
        std::vector<bool> set = prototype;
        Energy e = energy;
        for (int r = ones - 1; r >= 0; --r) {
            const int cluster = e.tightestCluster(candidatesForRank(r, r % kBand + 1, set, true, pinned));
            set[cluster] = false;
            e.add(cluster, -1.0);
            rank[cluster] = r;
        }
    }
    // Ranks from there up: fill the largest voids. With a constant kernel sum
    // the tightest cluster of the free points is the same position, so one
    // rule serves both remaining phases.
    {
        std::vector<bool> set = prototype;
        Energy e = energy;
        for (int r = ones; r < kCount; ++r) {
            const int hole = e.largestVoid(candidatesForRank(r, kBand - r % kBand, set, false, pinned));
            set[hole] = true;
            e.add(hole, 1.0);
            rank[hole] = r;
        }
    }

    std::printf("// Generated by cpugfx/tools/make_dither_tile.cpp; do not edit.\n");
    std::printf("#include \"cpugfx/SurfaceEncoder.h\"\n\n");
    std::printf("namespace vorn::cpugfx {\n\n");
    std::printf("alignas(64) const std::uint8_t kDitherTile[64 * 64] = {\n");
    for (int y = 0; y < kSide; ++y) {
        for (int half = 0; half < 2; ++half) {
            std::printf("   ");
            for (int x = half * 32; x < half * 32 + 32; ++x)
                std::printf(" %d,", rank[y * kSide + x] / kBand);
            std::printf("\n");
        }
    }
    std::printf("};\n\n}  // namespace vorn::cpugfx\n");
    return 0;
}
