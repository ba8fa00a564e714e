/*
 * Keeps one function-local table, built on first use; installing copies over it, so earlier
 * references stay valid.
 */
#include "platform/environment.h"

namespace qv {

namespace {
PlatformServices& storage() {
    static PlatformServices services;
    return services;
}
}  // namespace

PlatformServices& platform() { return storage(); }
void installPlatform(const PlatformServices& services) { storage() = services; }

}  // namespace qv
