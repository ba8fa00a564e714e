#pragma once
// Identifiers of custom layouts, workspaces and tab groups: 128-bit UUIDs, written as the 36-character
// upper-case text (8-4-4-4-12 hexadecimal digits) and read in either letter case.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class Uuid {
public:
    // The nil identifier (all zero bits).
    Uuid() = default;
    explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier.
    static Uuid random();
    // Exactly 36 characters in groups 8-4-4-4-12 of hexadecimal digits, any letter case; nothing else.
    static std::optional<Uuid> parse(std::string_view text);

    std::string uuidString() const;  // upper case
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

}  // namespace qv

template <>
struct std::hash<qv::Uuid> {
    size_t operator()(const qv::Uuid& u) const noexcept {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : u.bytes()) h = (h ^ b) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
