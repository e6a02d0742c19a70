// The device table: each name, device kind and library is one device's, and each row is found
// again by its Device and by its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "run/device_table.hpp"

namespace tapsmith::run {
namespace {

TEST(DeviceTable, names_kinds_and_libraries_are_each_one_devices) {
    std::set<std::string> names, libraries;
    std::set<int> kinds;
    for (const DeviceRow& row : device_table) {
        SCOPED_TRACE(std::string(row.name));
        std::string lower(row.name);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // --device takes a name in any case, so two names may not differ in case alone
        EXPECT_TRUE(names.insert(lower).second);
        EXPECT_TRUE(libraries.emplace(row.library).second);
        EXPECT_TRUE(kinds.insert(row.kind).second);
        EXPECT_EQ(device_of_kind(row.kind), &row);
        EXPECT_EQ(device_row(row.device), &row);
        for (std::string_view form : row.target_forms) {
            if (!form.empty()) {
                EXPECT_EQ(form.back(), ':') << form;
            }
        }
    }
    EXPECT_EQ(device_row(Device::None), nullptr);
}

}  // namespace
}  // namespace tapsmith::run
