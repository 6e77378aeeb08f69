// c-number: a number as printf writes it in the C locale, whatever locale
// the program has set, for files that other programs read back (the
// exported tables, the editor's project). Depends on the C library only.
#pragma once

#include <cstddef>

// Writes `value` through the printf `format` (one floating conversion, such
// as "%f" or "%.9g") into `out` and puts '.' where the program's locale
// would have put its decimal separator. Returns what snprintf returns.
int format_c_number(char* out, size_t size, const char* format, double value);
