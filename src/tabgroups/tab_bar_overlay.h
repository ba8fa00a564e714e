#pragma once
// What the tab-group manager asks of the overlay tab bars. The bars themselves draw elsewhere; the
// recording overlay here keeps what it was asked, for the program until the bars exist and for tests.

#include <vector>

#include "foundation/uuid.h"

namespace qv {

class TabBarOverlay {
public:
    virtual ~TabBarOverlay() = default;
    // Orders the group's bar directly below its shown window.
    virtual void restackTabBar(const Uuid& group) = 0;
};

class RecordingTabBarOverlay final : public TabBarOverlay {
public:
    void restackTabBar(const Uuid& group) override { restacked_.push_back(group); }
    const std::vector<Uuid>& restacked() const { return restacked_; }
    void clear() { restacked_.clear(); }

private:
    std::vector<Uuid> restacked_;
};

}  // namespace qv
