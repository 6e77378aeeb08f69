// What the FBX layer needs from the operating system, kept in one place so
// the rest of the layer is plain C++: a whole file read by name (UTF-8 on
// Windows too) and strtod in the "C" locale.
// Depends on fbx-document.h and the C library.
#pragma once

#include <cstddef>
#include <memory>

#include "fbx-document.h"

namespace zarn
{
namespace fbx
{

// Reads the whole file into a buffer that is not cleared first (the read
// fills it). False, with "File not found", "IO error" or "Out of memory"
// in error, when it cannot.
bool ReadWholeFile(const char* path, std::unique_ptr<char[]>& bytes, size_t& size, LoadError& error);

// strtod of the terminated text with "." as the decimal point, whatever
// locale the program has set.
double StrtodInCLocale(const char* text);

} // namespace fbx
} // namespace zarn
