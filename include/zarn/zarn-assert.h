// zarn-assert: the console assertion.
//
// A failed check prints its file, line and message, then asks on standard
// input whether to ignore that site for the rest of the run ("i") or to end
// the program through the standard assertion. Each call site keeps its own
// ignore flag, so silencing one site leaves the others armed.
#pragma once

void AssertFunctionPrint(const char* file, int line, bool& ignoreFlag, const char* message);
void AssertFunctionPrintf(const char* file, int line, bool& ignoreFlag, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The condition is tested first; the prompt never runs while the site is
// silenced. The _AT forms report a fixed line number, for sites whose
// reported line is part of the interface and must not drift with edits.
#define ZARN_ASSERT_AT(line, condition, message)                                \
    do                                                                          \
    {                                                                           \
        static bool ignoreThis = false;                                         \
        if (!(condition) && !ignoreThis)                                        \
            AssertFunctionPrint(__FILE__, (line), ignoreThis, (message));       \
    } while (0)

#define ZARN_ASSERTF_AT(line, condition, ...)                                   \
    do                                                                          \
    {                                                                           \
        static bool ignoreThis = false;                                         \
        if (!(condition) && !ignoreThis)                                        \
            AssertFunctionPrintf(__FILE__, (line), ignoreThis, __VA_ARGS__);    \
    } while (0)

#define ZARN_ASSERT(condition, message) ZARN_ASSERT_AT(__LINE__, condition, message)
#define ZARN_ASSERTF(condition, ...) ZARN_ASSERTF_AT(__LINE__, condition, __VA_ARGS__)
