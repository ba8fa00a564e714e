#pragma once
// Where the tests find the checkout's fixtures and their own build folder. The paths live in one small file the
// build writes (test_paths.cpp in the build folder), not on every test file's command line, so that the test
// sources compile to the same objects in every checkout and a compiler cache can share them.

namespace qv::test {
extern const char* const kSourceDir;
extern const char* const kBinaryDir;
}  // namespace qv::test

#define QV_SOURCE_DIR ::qv::test::kSourceDir
#define QV_BINARY_DIR ::qv::test::kBinaryDir
