// A custom layout whose name holds bytes that are not UTF-8 (pasted from outside, or read from an older
// file) does not make the whole list unsavable: it is stored with U+FFFD in their place.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layouts/custom_layout_store.h"
#include "platform/shared/text_encoding.h"
#include "platform/shared/user_defaults.h"

namespace qv {
namespace {

CustomLayout storedLayoutNamed(const std::string& name) {
    return CustomLayout{Uuid::random(), name,    {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}, false, std::nullopt,
                        Date{10},       Date{20}};
}

TEST(StoredLayoutNames, ANameThatIsNotUtf8IsStoredWithReplacementAndLaterChangesFollow) {
    InMemoryUserDefaults defaults;
    int failures = 0;
    {
        CustomLayoutStore store(defaults, [] { return 1.0; });
        store.onSaveFailed = [&] { ++failures; };
        store.add(storedLayoutNamed("Caf\xE9 Desk"));
        store.add(storedLayoutNamed("Second"));
    }
    EXPECT_EQ(failures, 0);
    CustomLayoutStore reread(defaults, [] { return 2.0; });
    ASSERT_FALSE(reread.unreadableDataKey());
    ASSERT_EQ(reread.all().size(), 2u);
    EXPECT_EQ(reread.all()[0].name, "Caf" + std::string(kReplacementCharacter) + " Desk");
    EXPECT_EQ(reread.all()[1].name, "Second");
}

TEST(StoredLayoutNames, AListThatCannotBeEncodedIsReported) {
    InMemoryUserDefaults defaults;
    CustomLayoutStore store(defaults, [] { return 1.0; });
    int failures = 0;
    store.onSaveFailed = [&] { ++failures; };
    store.add(storedLayoutNamed("Kept"));
    const auto before = defaults.data(CustomLayoutStore::kDefaultsKey);
    ASSERT_EQ(failures, 0);

    CustomLayout broken = storedLayoutNamed("Broken");
    broken.slots[0].size.width = std::numeric_limits<double>::infinity();
    auto list = store.all();
    list.push_back(broken);
    store.setAll(std::move(list));
    store.save();

    EXPECT_EQ(failures, 1);
    EXPECT_EQ(defaults.data(CustomLayoutStore::kDefaultsKey), before);
}

}  // namespace
}  // namespace qv
