// Paths of the shared fixtures (real files made by other programs).
#pragma once

#include <string>

namespace zarn_test
{

// The fixture's full path; fails the calling test when the folder is missing.
std::string FixturePath(const std::string& relative);
// A fresh, empty temporary folder for one test.
std::string MakeTempDir();
// Removes the folder and everything in it (a test's own temporary folder).
void RemoveTree(const std::string& dir);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

} // namespace zarn_test
