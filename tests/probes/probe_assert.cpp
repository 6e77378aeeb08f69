// Exercises the console assertion: two sites, each hit twice, then a long
// formatted message. What the user answers comes on standard input.
#include <cstdio>
#include <string>

#include "zarn-assert.h"

static void SiteA() { ZARN_ASSERT(false, "site A"); }
static void SiteB() { ZARN_ASSERT_AT(77, false, "site B"); }

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "long")
    {
        std::string text(300, 'x');
        ZARN_ASSERTF(false, "%s%s", "y", text.c_str());
        printf("after long\n");
        return 0;
    }
    SiteA();
    printf("after A1\n");
    SiteA();
    printf("after A2\n");
    SiteB();
    printf("after B1\n");
    SiteB();
    printf("after B2\n");
    return 0;
}
