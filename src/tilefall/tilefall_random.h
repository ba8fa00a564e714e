#pragma once
// The game's source of randomness: uniform whole numbers below a bound. The program seeds it from the
// operating system, or from a fixed seed so that a scripted game deals the same shapes every run; tests
// may give any source of their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class TilefallRandom {
public:
    virtual ~TilefallRandom() = default;
    // A uniformly chosen number in [0, bound); 0 when bound is 0.
    virtual uint64_t below(uint64_t bound) = 0;
};

// A 64-bit Mersenne Twister with unbiased bounded draws; the same seed gives the same numbers on every
// build.
std::unique_ptr<TilefallRandom> makeSeededTilefallRandom(uint64_t seed);
// Seeded from the operating system's entropy.
std::unique_ptr<TilefallRandom> makeSystemTilefallRandom();

// Makes the random source of each new game.
using TilefallRandomMaker = std::function<std::unique_ptr<TilefallRandom>()>;
// The fixed seed of a scripted run, else the operating system's entropy.
TilefallRandomMaker tilefallRandomMaker(std::optional<uint64_t> seed);

}  // namespace qv
