/*
 * Both factories wrap the same 64-bit Mersenne Twister and differ only in where its seed comes
 * from; the maker picks one of them for every new game.
 */
#include "tilefall/tilefall_random.h"

#include <random>

namespace qv {

namespace {

class MersenneTilefallRandom final : public TilefallRandom {
public:
    explicit MersenneTilefallRandom(uint64_t seed) : engine_(seed) {}

    uint64_t below(uint64_t bound) override {
        // Also keeps a bound of 0 away from the remainders below.
        if (bound <= 1) return 0;
        // Rejection keeps the draw unbiased and, unlike the standard distributions, gives the same
        // numbers with every standard library.
        const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
        // For a bound of 7 the limit is 2^64 - 2, a multiple of 7, so just the top two values are
        // drawn again.
        uint64_t x;
        do {
            x = engine_();
        } while (x >= limit);
        return x % bound;
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace

std::unique_ptr<TilefallRandom> makeSeededTilefallRandom(uint64_t seed) {
    return std::make_unique<MersenneTilefallRandom>(seed);
}

std::unique_ptr<TilefallRandom> makeSystemTilefallRandom() {
    std::random_device device;
    const uint64_t seed = (uint64_t{device()} << 32) ^ device();
    return std::make_unique<MersenneTilefallRandom>(seed);
}

TilefallRandomMaker tilefallRandomMaker(std::optional<uint64_t> seed) {
    // The seed is copied into the maker, so each call starts the same sequence from its beginning.
    if (seed) return [s = *seed] { return makeSeededTilefallRandom(s); };
    return [] { return makeSystemTilefallRandom(); };
}

}  // namespace qv
