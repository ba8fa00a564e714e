#include "panel/app_header.h"

namespace qv::panel {

bool LogoTapSeries::tap(double now) {
    // A gap of exactly the limit continues the series, also when the clock's arithmetic is a hair off.
    if (lastTap_ && now - *lastTap_ > kMaximumGap + 1e-9) count_ = 0;
    lastTap_ = now;
    ++count_;
    if (count_ < kTapsToFire) return false;
    count_ = 0;
    lastTap_.reset();
    return true;
}

HeaderStatus headerStatus(bool granted, bool enabled) {
    if (!granted) return {"Permission Required", "Permission Required", true};
    if (enabled) return {"header.status.active", "Active", false};
    return {"header.status.paused", "Paused", false};
}

}  // namespace qv::panel
