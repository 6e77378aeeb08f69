// The browser build has one back end: the page.
#include "web-platform.h"

namespace zarn
{

Platform& Platform::GetPlatform()
{
    static Platform* instance = new PlatformWeb();
    return *instance;
}

} // namespace zarn
