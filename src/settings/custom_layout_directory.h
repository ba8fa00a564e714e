#pragma once
// What the favourites need to know of the user's custom layouts. The layouts live above the settings, so
// the settings see them only through this view, which the custom-layout store provides.

#include <vector>

#include "foundation/uuid.h"

namespace qv {

class CustomLayoutDirectory {
public:
    virtual ~CustomLayoutDirectory() = default;

    virtual bool containsLayout(const Uuid& id) const = 0;
    // The layouts marked as favourites, most recently changed first (equal dates keep the list's order).
    virtual std::vector<Uuid> favoriteLayoutsNewestFirst() const = 0;
};

}  // namespace qv
