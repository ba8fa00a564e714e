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

// What makes the random source of each new game: the fixed seed of a scripted run, else the system's.
class TilefallRandomFactory {
public:
    explicit TilefallRandomFactory(std::optional<uint64_t> seed = std::nullopt) : seed_(seed) {}
    std::unique_ptr<TilefallRandom> make() const {
        return seed_ ? makeSeededTilefallRandom(*seed_) : makeSystemTilefallRandom();
    }
    const std::optional<uint64_t>& seed() const { return seed_; }

private:
    std::optional<uint64_t> seed_;
};

}  // namespace qv
