// zarn-assert: ZARN_ASSERT and the handler behind it.
//
// When a check fails the handler reports where and why, then reads a line
// from standard input: "i" silences that one call site until the program
// ends, anything else falls through to the C assert so the program stops.
// Every site carries its own static flag, so silencing one leaves the rest
// live.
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
