// Finding and opening the recorder module, and the host record it gets:
// the program's controller record, the song the sync driver follows, and
// the assertion handler.
#include "pc-recorder.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cross/zarn-input.h"
#include "pc-record-module.h"
#include "rocket/zarn-rocket.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

const char* const kModuleName = "libzarn_record.so";
// Global, so FFmpeg stays where it was when the program linked it: a
// preloaded wrapper around an FFmpeg call still finds the real one after
// itself (RTLD_NEXT). The module itself exports only its entry point.
const int kOpenFlags = RTLD_NOW | RTLD_GLOBAL;

Sound* DrivingSong()
{
    RocketSync& sync = RocketSync::GetSingleton();
    return sync.syncState == SyncPlay ? sync.music : nullptr;
}

[[noreturn]] void Fail(const std::string& message)
{
    fprintf(stderr, "zarn record: %s\n", message.c_str());
    exit(1);
}

bool Exists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

std::string LastLoadError()
{
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}

// The folders the program's own libraries are searched in, its run path
// first. dlopen by bare name would search those of its caller, which is
// not the program when a sanitizer wraps dlopen.
std::vector<std::string> ProgramLibraryPath()
{
    std::vector<std::string> folders;
    void* program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size;
    if (program == nullptr)
        return folders;
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
    {
        dlclose(program);
        return folders;
    }
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    Dl_serinfo* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(program, RTLD_DI_SERINFO, info) == 0)
        for (unsigned int i = 0; i < info->dls_cnt; ++i)
            folders.push_back(info->dls_serpath[i].dls_name);
    dlclose(program);
    return folders;
}

void* OpenExisting(const std::string& path)
{
    void* module = dlopen(path.c_str(), kOpenFlags);
    if (module == nullptr)
        Fail("cannot open the recorder module: " + LastLoadError());
    return module;
}

// The module a program uses: the one ZARN_RECORD_MODULE names; otherwise
// the first on the program's library path (zarn's packages put the folder
// the library came from on it), then the installed one, then the one in
// the build tree zarn was built in.
void* OpenModule()
{
    const char* named = std::getenv("ZARN_RECORD_MODULE");
    if (named != nullptr && *named != '\0')
    {
        void* module = dlopen(named, kOpenFlags);
        if (module == nullptr)
            Fail("cannot open the recorder module named by ZARN_RECORD_MODULE: " + LastLoadError());
        return module;
    }
    std::vector<std::string> candidates;
    for (const std::string& folder : ProgramLibraryPath())
        candidates.push_back(folder + "/" + kModuleName);
    candidates.push_back(ZARN_RECORD_MODULE_INSTALLED);
    candidates.push_back(ZARN_RECORD_MODULE_BUILT);
    for (const std::string& path : candidates)
        if (Exists(path.c_str()))
            return OpenExisting(path);
    Fail(std::string("the recorder module ") + kModuleName + " is not installed beside zarn (looked on the "
         "program's library path, in " + ZARN_RECORD_MODULE_INSTALLED + " and " + ZARN_RECORD_MODULE_BUILT + ")");
}

} // namespace

bool RecordingRequested()
{
    const char* output = std::getenv("ZARN_RECORD");
    return output != nullptr && *output != '\0';
}

Platform* OpenRecordingPlatform()
{
    void* module = OpenModule();
    auto create = reinterpret_cast<ZarnRecordCreate>(dlsym(module, ZARN_RECORD_CREATE_SYMBOL));
    if (create == nullptr)
        Fail("the recorder module is not one: it has no " ZARN_RECORD_CREATE_SYMBOL);
    static const RecordHostPC host = {kRecordModuleVersion, &glutController, ClearGlutInputs, StartGlutInputFrame,
                                      DrivingSong, AssertFunctionPrint};
    Platform* platform = create(&host);
    if (platform == nullptr)
        Fail("the recorder module was built for another version of zarn");
    return platform;
}

} // namespace zarn
