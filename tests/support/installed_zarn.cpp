/*
 * Installs this build tree into a temporary prefix and builds outside CMake projects against it.
 * The suite setup makes the folder and runs the install, each test's SetUp checks the stored
 * result, and BuildProject then configures and builds inside the same folder. The static members
 * carry the folder, prefix and result from the suite setup to the tests, and the teardown removes
 * the folder with whatever was built in it.
 */
#include "support/installed_zarn.h"

#include <cstdlib>

namespace zarn_test
{

std::string InstalledZarn::work;
std::string InstalledZarn::prefix;
ProcessResult InstalledZarn::installResult;

std::string SanitizeFlags()
{
#ifdef ZARN_TEST_SANITIZE
    return "-fsanitize=address,undefined -fno-omit-frame-pointer";
#else
    return "";
#endif
}

ProcessOptions BuildOptions(double timeout)
{
    ProcessOptions options;
    // The empty value replaces an inherited LD_PRELOAD, because entries given here win over the
    // current environment.
    options.env = {"LD_PRELOAD="};
    options.timeoutSeconds = timeout;
    return options;
}

std::string Describe(const ProcessResult& r)
{
    return (r.exited ? "status " + std::to_string(r.exitCode) : "signal " + std::to_string(r.signal)) +
           (r.timedOut ? " (timed out)" : "") + "\n" + r.out + r.err;
}

void InstalledZarn::SetUpTestSuite()
{
    char dir[] = "/tmp/zarn-install-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    work = dir;
    prefix = work + "/prefix";
    installResult = RunProcess({ZARN_CMAKE_COMMAND, "--install", ZARN_BINARY_DIR, "--prefix", prefix}, BuildOptions(120));
}

void InstalledZarn::TearDownTestSuite()
{
    // `work` is empty when the folder could not be made, and then there is nothing to remove.
    if (!work.empty())
        Shell("rm -rf '" + work + "'");
    work.clear();
}

void InstalledZarn::SetUp()
{
    ASSERT_EQ(0, Shell("command -v cmake && command -v pkg-config").exitCode)
        << "cmake or pkg-config is missing (scripts/setup.sh installs them)";
    // The suite setup only stores the install's result, so a failed install is reported here, in
    // each test that needs it.
    ASSERT_EQ(0, installResult.exitCode) << "cmake --install failed: " << Describe(installResult);
}

std::string InstalledZarn::BuildProject(const std::string& source, const std::string& name, const std::string& target,
                                        const std::vector<std::string>& options, double timeout)
{
    const std::string build = work + "/" + name;
    const std::string flags = SanitizeFlags();
    std::vector<std::string> configure = {ZARN_CMAKE_COMMAND, "-S", source, "-B", build,
                                          "-DCMAKE_CXX_COMPILER=" ZARN_CXX_COMPILER,
                                          "-DCMAKE_C_COMPILER=" ZARN_C_COMPILER,
                                          "-DCMAKE_BUILD_TYPE=" ZARN_BUILD_TYPE,
                                          "-DCMAKE_CXX_FLAGS=" + flags,
                                          "-DCMAKE_C_FLAGS=" + flags,
                                          "-DCMAKE_EXE_LINKER_FLAGS=" + flags};
    // The test's options come last, so a -D among them overrides the same setting above.
    configure.insert(configure.end(), options.begin(), options.end());
    ProcessResult r = RunProcess(configure, BuildOptions(120));
    EXPECT_EQ(0, r.exitCode) << "configuring " << source << " failed: " << Describe(r);
    if (r.exitCode != 0)
        return "";
    r = RunProcess({ZARN_CMAKE_COMMAND, "--build", build, "--target", target, "-j", "2"}, BuildOptions(timeout));
    EXPECT_EQ(0, r.exitCode) << "building " << target << " of " << source << " failed: " << Describe(r);
    // The program is expected at the top of the build folder under the target's name: name "app"
    // and target "demo" give work/app/demo.
    return r.exitCode == 0 ? build + "/" + target : "";
}

} // namespace zarn_test
