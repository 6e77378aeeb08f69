// The FBX loading layer's entry points: read the file, tell binary from
// ASCII, check the version, parse and build the scene. Any failure returns
// null with a static description and frees whatever the attempt allocated.
// Depends on the fbx-*.h parts of this folder.
#include "ufbx.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fbx-document.h"
#include "fbx-scene.h"
#include "fbx-system.h"

namespace zarn
{
namespace fbx
{
namespace
{

// Both bounds are inclusive: 2000 and 7999 load, 8000 does not.
const uint32_t kMinVersion = 2000;
const uint32_t kMaxVersion = 7999;

void Report(ufbx_error* out, const LoadError& error)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof(*out));
    // The numbers passed to Fail must match ufbx_error_type, since this cast is the only mapping;
    // 23, for instance, becomes UFBX_ERROR_UNSUPPORTED_VERSION.
    out->type = (ufbx_error_type)error.type;
    const char* text = error.description ? error.description : "Failed to load";
    // Only the pointer is stored, so a description must be static text that outlives the
    // LoadError.
    out->description = ufbx_string{text, std::strlen(text)};
    // Keeps one byte for the NUL: a 300-byte detail is cut to 255 bytes.
    size_t n = error.info.size() < sizeof(out->info) - 1 ? error.info.size() : sizeof(out->info) - 1;
    std::memcpy(out->info, error.info.data(), n);
    out->info[n] = '\0';
    out->info_length = n;
}

void ClearError(ufbx_error* out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof(*out));
    // Success still gives a non-null, terminated description, so a caller can print it without a
    // check.
    out->description = ufbx_string{"", 0};
}

bool LooksAscii(const char* data, size_t size)
{
    // ASCII files open with a comment or a record name ("Name:").
    size_t i = 0;
    if (size >= 3 && (unsigned char)data[0] == 0xEF && (unsigned char)data[1] == 0xBB && (unsigned char)data[2] == 0xBF)
        i = 3;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        i++;
    if (i < size && data[i] == ';')
        return true;
    size_t start = i;
    // The cast matters because isalnum is undefined for negative char values.
    while (i < size && (std::isalnum((unsigned char)data[i]) || data[i] == '_'))
        i++;
    // The colon must directly follow a non-empty name: "Objects:" passes, while ":" alone or a
    // name that runs to the end of the data fails.
    return i > start && i < size && data[i] == ':';
}

ufbx_scene* Load(const char* data, size_t size, const ufbx_load_opts* opts, ufbx_error* out)
{
    LoadError error;
    if (size == 0)
    {
        error.Fail("Empty file", 3);
        Report(out, error);
        return nullptr;
    }
    ufbx_load_opts defaults{};
    const ufbx_load_opts& options = opts ? *opts : defaults;
    try
    {
        Document doc;
        bool parsed = false;
        if (IsBinaryFbx(data, size))
            parsed = ParseBinary(data, size, doc, error);
        else if (LooksAscii(data, size))
        {
            size_t skip = size >= 3 && (unsigned char)data[0] == 0xEF ? 3 : 0;
            parsed = ParseAscii(data + skip, size - skip, doc, error);
            // Text can parse and still carry no version; catching 0 here reports it as not FBX
            // rather than as an unsupported version.
            if (parsed && doc.version == 0)
                parsed = error.Fail("Not an FBX file");
        }
        else
            error.Fail("Not an FBX file");
        // A declared version of 0 is let through, leaving doc.version to decide.
        bool declaredOk = doc.declaredVersion == 0 || doc.declaredVersion <= kMaxVersion;
        if (parsed && (doc.version < kMinVersion || doc.version > kMaxVersion || !declaredOk))
        {
            error.Fail("Unsupported version", 23);
            // With doc.version 7400 and a declared 8000, the detail reads "8000", the number that
            // caused the refusal.
            error.info = std::to_string(declaredOk ? doc.version : doc.declaredVersion);
            parsed = false;
        }
        SceneStorage* scene = parsed ? BuildScene(doc, options, error) : nullptr;
        if (!scene)
        {
            Report(out, error);
            return nullptr;
        }
        ClearError(out);
        return scene;
    }
    catch (const std::bad_alloc&)
    {
        // A fresh record keeps details of the interrupted attempt out of the report.
        LoadError oom;
        oom.Fail("Out of memory", 5);
        Report(out, oom);
        return nullptr;
    }
}

} // namespace
} // namespace fbx
} // namespace zarn

using namespace zarn::fbx;

extern "C" ufbx_scene* ufbx_load_memory(const void* data, size_t size, const ufbx_load_opts* opts, ufbx_error* error)
{
    // Null data counts as size 0, so it ends as "Empty file" whatever size was passed.
    return Load((const char*)data, data ? size : 0, opts, error);
}

extern "C" ufbx_scene* ufbx_load_file(const char* filename, const ufbx_load_opts* opts, ufbx_error* error)
{
    LoadError failure;
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    if (!ReadWholeFile(filename, bytes, size, failure))
    {
        Report(error, failure);
        return nullptr;
    }
    // The buffer is freed on return, so the scene must not point into it.
    return Load(bytes.get(), size, opts, error);
}

extern "C" void ufbx_free_scene(ufbx_scene* scene)
{
    // ufbx_scene has no virtual destructor; the cast back to SceneStorage is what releases the
    // vectors and strings.
    delete static_cast<SceneStorage*>(scene);
}
