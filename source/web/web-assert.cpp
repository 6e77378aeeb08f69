// The assertion in the browser: the same report on the page's console, and
// the question the desktop asks on standard input put as a dialog instead
// (a page has no input stream; the bare prompt it would get says nothing).
// OK ignores this assertion from now on; Cancel stops the program, and the
// page shows why.
#include "zarn-assert.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include <emscripten.h>

namespace
{

bool AskToIgnore(const char* report)
{
    return EM_ASM_INT(
               {
                   var text = UTF8ToString($0) + '\n\nOK ignores this assert; Cancel stops the card.';
                   return (typeof window !== 'undefined' && window.confirm(text)) ? 1 : 0;
               },
               report) != 0;
}

} // namespace

void AssertFunctionPrint(const char* file, int line, bool& ignoreFlag, const char* message)
{
    char report[512];
    snprintf(report, sizeof(report), "Assert failed! %s:%d:%s", file, line, message);
    printf("%s\n", report);
    if (AskToIgnore(report))
    {
        printf("Assert ignored\n");
        ignoreFlag = true;
        return;
    }
    assert(false);
    abort();
}
