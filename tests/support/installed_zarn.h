// zarn installed from this build tree into a temporary prefix, once per test
// program, for tests that build projects outside zarn against it the way a
// user would, with this build's compilers, build type and sanitizer flags.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/process.h"

namespace zarn_test
{

// The flags outside builds compile and link with: the sanitizers when this
// build has them, so that the installed static libraries link.
std::string SanitizeFlags();
// For build tools: without the Mesa preload the sanitizer build gives tests.
ProcessOptions BuildOptions(double timeout);
// How a process ended, and what it printed.
std::string Describe(const ProcessResult& r);

class InstalledZarn : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Fails the test when the install failed or a build tool is missing.
    void SetUp() override;

    // Configures the CMake project in `source` in the fresh folder
    // work/`name`, with `options` after this build's settings, and builds
    // `target` in it; returns the program's path, or "" after a failure.
    std::string BuildProject(const std::string& source, const std::string& name, const std::string& target,
                             const std::vector<std::string>& options, double timeout);

    static std::string work;    // a folder of the suite's own
    static std::string prefix;  // where zarn is installed, inside it
    static ProcessResult installResult;
};

} // namespace zarn_test
