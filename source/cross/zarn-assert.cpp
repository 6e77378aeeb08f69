// The printf form of the assertion: formats the message (cut to 255
// characters) and hands it to the platform's own report and question.
#include "zarn-assert.h"

#include <cstdarg>
#include <cstdio>

void AssertFunctionPrintf(const char* file, int line, bool& ignoreFlag, const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    AssertFunctionPrint(file, line, ignoreFlag, message);
}
