/*
 * Gives tests their fixture paths and reads or writes whole files as raw bytes; a missing fixture
 * is a non-fatal gtest failure, so the caller still gets the path.
 */
#include "support/fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace zarn_test
{

std::string FixturePath(const std::string& relative)
{
    std::string path = std::string(ZARN_FIXTURES_DIR) + "/" + relative;
    struct stat st;
    EXPECT_EQ(0, stat(path.c_str(), &st)) << "missing fixture " << path
                                          << " (the shared fixtures folder must sit beside the project)";
    return path;
}

std::string ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void RemoveTree(const std::string& dir)
{
    // Taking the error code keeps remove_all from throwing when the folder cannot be removed.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

} // namespace zarn_test
