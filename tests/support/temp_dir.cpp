// Temporary folders for tests on POSIX systems (the Windows build of the
// tests has its own in tests/windows/support).
#include "support/fixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace zarn_test
{

std::string MakeTempDir()
{
    char pattern[] = "/tmp/zarn-test-XXXXXX";
    char* dir = mkdtemp(pattern);
    EXPECT_NE(nullptr, dir) << "cannot make a temporary folder";
    return dir ? std::string(dir) : std::string("/tmp");
}

} // namespace zarn_test
