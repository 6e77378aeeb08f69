// Number tokens of ASCII FBX text ("12", "-3", "0.5", "1e-07", "-1.#IND"),
// read by one parser for both the record values and the long number lists
// decoded later, so a token means the same wherever it sits.
// Reals go through std::from_chars where the standard library has it for
// floating point, else through strtod in the "C" locale; both round
// correctly, so the two builds read every token to the same double.
// Depends on fbx-document.h and the C/C++ standard libraries.
#pragma once

#include <charconv>

#include "fbx-document.h"

// Older libc++ (e.g. Emscripten 3.1.6) has integer from_chars only; it does
// not announce the feature, which is what this checks. Defining
// ZARN_FBX_NUMBERS_WITH_STRTOD forces the strtod path anywhere.
#if defined(__cpp_lib_to_chars) && !defined(ZARN_FBX_NUMBERS_WITH_STRTOD)
#define ZARN_FBX_REALS_FROM_CHARS 1
#endif

namespace zarn
{
namespace fbx
{

// The token [begin, end) as a value: a whole number that fits 64 bits is
// an Integer, anything with a fraction, an exponent, inf or nan is a Float.
// Text that is no number reads as 0.
Value ParseNumber(const char* begin, const char* end);

// The real at the start of [begin, end) (a leading '+' allowed); 0 when
// the token does not start with a number. Out-of-range values give
// infinity or zero.
double ParseReal(const char* begin, const char* end);

// The two ways ParseReal can be built, both kept callable so they can be
// checked against each other.
double ParseRealWithStrtod(const char* begin, const char* end);
#ifdef ZARN_FBX_REALS_FROM_CHARS
double ParseRealWithFromChars(const char* begin, const char* end);
#endif

} // namespace fbx
} // namespace zarn
