// device: sync tracks by name, read from and written to ".track" files.
//
// A track file is the key count followed by the keys, 9 bytes each (row,
// value, type), all little-endian with no header or padding. A file is data
// from outside: reading checks every field, names the first one it refuses,
// and never trusts the count for an allocation. Files are opened in binary
// mode, so a track file holds the same bytes on every system. Depends on
// rocket/track, the C standard library and source/port's files.
#include "rocket/device.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/port-files.h"
#include "rocket/assert-at.h"

namespace
{

const size_t path_size = 260;

void* std_open(const char* path, const char* mode)
{
    return zarn::port::OpenFile(path, mode);
}

size_t std_read(void* destination, size_t size, size_t count, void* handle)
{
    return fread(destination, size, count, (FILE*)handle);
}

int std_close(void* handle)
{
    return fclose((FILE*)handle);
}

// Appends as much of `s` as still fits in a path of 259 characters.
void append_cut(char* path, size_t& len, const char* s)
{
    while (*s && len < path_size - 1)
        path[len++] = *s++;
    path[len] = '\0';
}

void free_track(sync_track* t)
{
    free(t->keys);
    free((void*)t->name);
    free(t);
}

void put_u32(unsigned char* out, uint32_t v)
{
    out[0] = (unsigned char)v;
    out[1] = (unsigned char)(v >> 8);
    out[2] = (unsigned char)(v >> 16);
    out[3] = (unsigned char)(v >> 24);
}

uint32_t get_u32(const unsigned char* in)
{
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

// Where a refused file's reason goes; `text` may be null when the caller
// does not want one.
struct read_fault
{
    char* text;
    size_t size;
};

int refuse(read_fault* fault, const char* format, ...) __attribute__((format(printf, 2, 3)));

int refuse(read_fault* fault, const char* format, ...)
{
    if (fault->text && fault->size > 0)
    {
        va_list args;
        va_start(args, format);
        vsnprintf(fault->text, fault->size, format, args);
        va_end(args);
    }
    return -1;
}

// A short read is the file ending early, unless the system gave a reason
// (a folder in the file's place, say).
int refuse_short(read_fault* fault, const char* what)
{
    if (errno != 0)
        return refuse(fault, "reading %s failed: %s", what, strerror(errno));
    return refuse(fault, "the file ends inside %s", what);
}

bool read_u32(sync_device* d, void* handle, uint32_t* v)
{
    unsigned char bytes[4];
    if (d->io_cb.read(bytes, 4, 1, handle) != 1)
        return false;
    *v = get_u32(bytes);
    return true;
}

int read_key(sync_device* d, void* handle, int i, track_key* k, read_fault* fault)
{
    uint32_t row, value;
    signed char type;
    char what[32];
    snprintf(what, sizeof(what), "key %d", i);
    if (!read_u32(d, handle, &row) || !read_u32(d, handle, &value) || d->io_cb.read(&type, 1, 1, handle) != 1)
        return refuse_short(fault, what);
    if (type < KEY_STEP || type >= KEY_TYPE_COUNT)
        return refuse(fault, "key %d has type %d, not 0 to 3", i, (int)type);
    k->row = (int32_t)row;
    memcpy(&k->value, &value, sizeof(value));
    k->type = (key_type)type;
    return 0;
}

// The key array grows with the keys actually read, so a file promising
// billions of keys costs no more memory than the bytes it really holds.
bool grow_keys(track_key** keys, int* capacity, int wanted)
{
    int next = *capacity == 0 ? 256 : (*capacity > wanted / 2 ? wanted : *capacity * 2);
    if (next > wanted)
        next = wanted;
    track_key* grown = (track_key*)realloc(*keys, (size_t)next * sizeof(track_key));
    if (!grown)
        return false;
    *keys = grown;
    *capacity = next;
    return true;
}

// Reads `count` keys in increasing row order into a new array; null when
// the bytes run out or a key is invalid.
track_key* read_keys(sync_device* d, void* handle, int count, read_fault* fault)
{
    track_key* keys = nullptr;
    int capacity = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i == capacity && !grow_keys(&keys, &capacity, count))
        {
            refuse(fault, "out of memory after %d keys", i);
            break;
        }
        if (read_key(d, handle, i, &keys[i], fault) != 0)
            break;
        if (i > 0 && keys[i].row <= keys[i - 1].row)
        {
            refuse(fault, "key %d at row %d does not follow row %d", i, keys[i].row, keys[i - 1].row);
            break;
        }
        if (i == count - 1)
            return keys;
    }
    free(keys);
    return nullptr;
}

} // namespace

bool valid_path_char(char ch)
{
    return ch == '.' || ch == '/' || ch == '_' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
           (ch >= 'A' && ch <= 'Z');
}

const char* path_encode(const char* path)
{
    static char encoded[path_size];
    static const char hex[] = "0123456789ABCDEF";
    size_t p = 0;
    for (const unsigned char* s = (const unsigned char*)path; *s; ++s)
    {
        if (valid_path_char((char)*s))
        {
            if (p > path_size - 2)
                break;
            encoded[p++] = (char)*s;
        }
        else
        {
            if (p > path_size - 4)
                break;
            encoded[p++] = '-';
            encoded[p++] = hex[*s >> 4];
            encoded[p++] = hex[*s & 15];
        }
    }
    encoded[p] = '\0';
    return encoded;
}

const char* sync_track_path(const char* base, const char* name)
{
    static char path[path_size];
    size_t len = 0;
    path[0] = '\0';
    append_cut(path, len, base);
    append_cut(path, len, "_");
    append_cut(path, len, path_encode(name));
    append_cut(path, len, ".track");
    return path;
}

sync_device* sync_create_device(const char* base)
{
    if (!base || zarn::port::IsAbsolutePath(base))
        return nullptr;
    sync_device* d = (sync_device*)calloc(1, sizeof(sync_device));
    if (!d)
        return nullptr;
    d->base = strdup(path_encode(base));
    if (!d->base)
    {
        free(d);
        return nullptr;
    }
    d->tracks = nullptr;
    d->num_tracks = 0;
    d->io_cb.open = std_open;
    d->io_cb.read = std_read;
    d->io_cb.close = std_close;
    return d;
}

void sync_destroy_device(sync_device* d)
{
    if (!d)
        return;
    for (size_t i = 0; i < d->num_tracks; ++i)
        free_track(d->tracks[i]);
    free(d->tracks);
    free(d->base);
    free(d);
}

void sync_set_io_cb(sync_device* d, sync_io_cb* cb)
{
    d->io_cb.open = cb->open;
    d->io_cb.read = cb->read;
    d->io_cb.close = cb->close;
}

int find_track(sync_device* d, const char* name)
{
    for (size_t i = 0; i < d->num_tracks; ++i)
    {
        if (strcmp(name, d->tracks[i]->name) == 0)
            return (int)i;
    }
    return -1;
}

const sync_track* sync_get_track(sync_device* d, const char* name)
{
    int idx = find_track(d, name);
    if (idx >= 0)
        return d->tracks[idx];
    idx = create_track(d, name);
    if (idx < 0)
        return nullptr;
    sync_track* t = d->tracks[idx];
    read_track_data(d, t);
    return t;
}

int read_track_data(sync_device* d, sync_track* t)
{
    return read_track_file(d, t, nullptr, 0) == 0 ? 0 : -1;
}

int read_track_file(sync_device* d, sync_track* t, char* why, size_t why_size)
{
    free(t->keys);
    t->keys = nullptr;
    t->num_keys = 0;

    read_fault fault = {why, why_size};
    errno = 0;
    void* handle = d->io_cb.open(sync_track_path(d->base, t->name), "rb");
    if (!handle)
    {
        // A callback that gives no reason has no file to offer either.
        if (errno == 0 || errno == ENOENT)
            return 1;
        return refuse(&fault, "%s", strerror(errno));
    }
    uint32_t count = 0;
    track_key* keys = nullptr;
    errno = 0;
    int result = 0;
    if (!read_u32(d, handle, &count))
        result = refuse_short(&fault, "the key count");
    else if ((int32_t)count < 0)
        result = refuse(&fault, "the key count %d is negative", (int32_t)count);
    else if (count > 0)
        result = (keys = read_keys(d, handle, (int)count, &fault)) ? 0 : -1;
    d->io_cb.close(handle);
    if (result != 0)
        return -1;
    t->keys = keys;
    t->num_keys = (int)count;
    return 0;
}

int create_leading_dirs(const char* path)
{
    char prefix[path_size];
    strncpy(prefix, path, path_size - 1);
    prefix[path_size - 1] = '\0';
    const char* separators = zarn::port::folderSeparators;
    for (char* slash = strpbrk(prefix, separators); slash; slash = strpbrk(slash + 1, separators))
    {
        char separator = *slash;
        *slash = '\0';
        zarn::port::PathInfo there;
        if (prefix[0] != '\0')
        {
            if (zarn::port::LookThrough(prefix, &there) && there.kind != zarn::port::PathKind::None)
            {
                if (there.kind != zarn::port::PathKind::Folder)
                    return -1;
            }
            else if (!zarn::port::MakeFolder(prefix))
            {
                return -1;
            }
        }
        *slash = separator;
    }
    return 0;
}

int write_track(const sync_track* t, FILE* file)
{
    unsigned char bytes[9];
    put_u32(bytes, (uint32_t)t->num_keys);
    bool ok = fwrite(bytes, 4, 1, file) == 1;
    for (int i = 0; ok && i < t->num_keys; ++i)
    {
        const track_key& k = t->keys[i];
        uint32_t value;
        memcpy(&value, &k.value, sizeof(value));
        put_u32(bytes, (uint32_t)k.row);
        put_u32(bytes + 4, value);
        bytes[8] = (unsigned char)(signed char)k.type;
        ok = fwrite(bytes, 9, 1, file) == 1;
    }
    return ok ? 0 : -1;
}

int save_track(const sync_track* t, const char* path)
{
    if (create_leading_dirs(path) != 0)
        return -1;
    FILE* file = zarn::port::OpenFile(path, "wb");
    if (!file)
        return -1;
    bool ok = write_track(t, file) == 0;
    // A full disk shows up at the latest when the buffer is flushed.
    ok = fclose(file) == 0 && ok;
    return ok ? 0 : -1;
}

int sync_save_tracks(const sync_device* d)
{
    for (size_t i = 0; i < d->num_tracks; ++i)
    {
        const sync_track* t = d->tracks[i];
        if (save_track(t, sync_track_path(d->base, t->name)) != 0)
            return -1;
    }
    return 0;
}

// The duplicate check reports a fixed line that tools and logs rely on.
int create_track(sync_device* d, const char* name)
{
    SYNC_ASSERT_AT(574, find_track(d, name) < 0);
    sync_track* t = (sync_track*)calloc(1, sizeof(sync_track));
    char* copy = strdup(name);
    sync_track** grown = nullptr;
    if (t && copy)
        grown = (sync_track**)realloc(d->tracks, (d->num_tracks + 1) * sizeof(sync_track*));
    if (!grown)
    {
        free(copy);
        free(t);
        return -1;
    }
    d->tracks = grown;
    t->name = copy;
    t->keys = nullptr;
    t->num_keys = 0;
    d->tracks[d->num_tracks++] = t;
    return (int)d->num_tracks - 1;
}
