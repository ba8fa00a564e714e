/*
 * Finds a key for the backup by trying the base key and then its numbered variants.
 */
#include "foundation/corrupt_backup.h"

namespace qv {

std::string preserveUnreadableData(UserDefaults& defaults, const std::string& baseKey, const Data& data) {
    constexpr int kMaxCopies = 100;
    for (int n = 1; n <= kMaxCopies; ++n) {
        const std::string key = n == 1 ? baseKey : baseKey + "." + std::to_string(n);
        const auto existing = defaults.object(key);
        if (!existing) {
            defaults.set(key, data);
            return key;
        }
        // A stored value of another type counts as taken, just like different bytes.
        if (const auto* bytes = std::get_if<Data>(&existing->value); bytes && *bytes == data) return key;
    }
    return {};
}

}  // namespace qv
