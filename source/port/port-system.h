// port-system: the rest of what zarn needs from the operating system that
// POSIX systems and Windows give in different ways: the program's name and
// the C library's assertion report, temporary files, and opening files by
// UTF-8 name through libraries that take a name (libsndfile, iostreams).
// Files themselves (opening, replacing, folders) are in port-files.h. One
// implementation per system: port-system-posix.cpp, port-system-windows.cpp.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include <sndfile.h>

namespace zarn
{
namespace port
{

// The running program's short name ("card"), as the C library's own
// assertion report starts.
const char* ProgramName();

// The standard assertion's report for `expression` at the line the caller
// chooses, in the C library's form ("card: file:line: function: Assertion
// `expression' failed."), then abort().
[[noreturn]] void FailAssertion(const char* expression, const char* file, unsigned int line, const char* function);

// The size of the file at the UTF-8 path, or -1 when it cannot be told.
long long FileSize(const char* path);

// A stream on a new nameless file that is gone once closed; null on failure.
std::FILE* OpenTemporaryStream();

// Makes a new empty file of our own in the temporary folder, its name
// starting with `stem`, and returns its UTF-8 path; "" on failure.
std::string MakeTemporaryFile(const char* stem);

// sf_open for a UTF-8 name.
SNDFILE* OpenSoundFile(const char* path, int mode, SF_INFO* info);

// Opens `stream` on the UTF-8 path for reading bytes.
void OpenForReading(std::ifstream& stream, const char* path);

} // namespace port
} // namespace zarn
