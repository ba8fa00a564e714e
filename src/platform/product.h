#pragma once
// The program's identity as every host and the simulated bundle report it: its name, its bundle
// identifier, and the version a returning user's stored settings are compared with.

#include "platform/product_version.h"  // kVersion, from the project's version

namespace qv::product {

inline constexpr const char* kName = "Quorvane";
inline constexpr const char* kBundleIdentifier = "com.dalun.quorvane";
inline constexpr const char* kBuild = "1";

}  // namespace qv::product
