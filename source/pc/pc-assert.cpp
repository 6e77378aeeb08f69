// The console assertion: report, ask, then ignore the site or abort.
#include "zarn-assert.h"
#include "port/port-system.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace
{

// Reads one whole line so that the rest of an answer like "ignore" does not
// answer the next prompt. Returns the first non-blank character, or 0.
int ReadAnswer()
{
    int first = 0;
    int c;
    while ((c = fgetc(stdin)) != EOF && c != '\n')
    {
        if (first == 0 && !isspace(c))
            first = c;
    }
    return first;
}

} // namespace

void AssertFunctionPrint(const char* file, int line, bool& ignoreFlag, const char* message)
{
    printf("Assert failed! %s:%d:%s\n", file, line, message);
    printf("Input i to ignore this assert. Input nothing to proceed to assert handler\n");
    fflush(stdout);
    if (ReadAnswer() == 'i')
    {
        ignoreFlag = true;
        return;
    }
    zarn::port::FailAssertion("false", __FILE__, __LINE__, __PRETTY_FUNCTION__);
}
