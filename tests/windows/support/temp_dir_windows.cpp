// Temporary folders for the Windows build of the tests: fresh folders in
// the user's temporary folder, named as Windows gives them (drive letter,
// backslashes), so the code under test meets real Windows paths.
#include "support/fixtures.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace zarn_test
{

std::string MakeTempDir()
{
    char base[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof(base), base);
    EXPECT_TRUE(n > 0 && n < sizeof(base)) << "no temporary folder";
    for (unsigned attempt = 0; n > 0 && n < sizeof(base) && attempt < 1000; ++attempt)
    {
        std::string dir = std::string(base) + "zarn-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(dir.c_str(), nullptr))
            return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    ADD_FAILURE() << "cannot make a temporary folder";
    return std::string(base);
}

} // namespace zarn_test
