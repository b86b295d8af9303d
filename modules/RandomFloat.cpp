#include "modules/RandomFloat.h"

#include <chrono>
#include <random>

namespace {
constexpr std::int64_t modulus = 2147483647;  // 2^31 - 1
constexpr std::int32_t renderModeOffline = 2;

/// One step of a 64-bit mixing generator (splitmix64).
std::uint64_t mix(std::uint64_t& x) noexcept {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t platformEntropy() {
    try {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No random device: the clock still differs from run to run.
        return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}
}  // namespace

RandomFloat::RandomFloat() : entropy(platformEntropy()) {
    initializePin(0, renderMode);
    initializePin(1, trigger);
    initializePin(2, output);
}

void RandomFloat::onSetPins() noexcept {
    if (renderMode.isUpdated()) {
        std::int64_t seed = 0;
        if (renderMode == renderModeOffline) {
            std::int32_t handle = 0;
            if (vorn::IMpHost* h = getHost())
                h->getHandle(handle);
            seed = static_cast<std::int64_t>(static_cast<std::uint32_t>(handle)) % modulus;
        } else {
            // The platform's random source is read on the build thread; here, on the audio thread,
            // that draw is stepped, which makes no system call.
            seed = static_cast<std::int64_t>(mix(entropy) % static_cast<std::uint64_t>(modulus));
        }
        state = seed == 0 ? 1 : seed;
    }

    if (!trigger)
        return;

    state = state * 16807 % modulus;  // the minimal-standard multiplicative generator
    float fraction = static_cast<float>(state - 1) * (1.0f / 2147483648.0f);
    if (fraction >= 1.0f)
        fraction = 0.99999994f;
    output = low + (high - low) * fraction;  // sent when it differs
}
