// Track files are data from outside: any bytes must read as a valid track
// or be refused, and a track that reads must evaluate without fault.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rocket/device.h"

namespace
{

// Serves the fuzz input to the sync library as an in-memory file. The callbacks share the global
// input, which must be filled, and the callbacks installed, before the track is requested. A track
// with keys is checked and evaluated before its device is destroyed.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t pos;
};
Input input;

void* Open(const char*, const char*)
{
    input.pos = 0;
    return &input;
}

size_t Read(void* dst, size_t size, size_t count, void* handle)
{
    Input* in = (Input*)handle;
    // Counts whole items only, as fread does: with 10 bytes left and a size of 4, two items are
    // copied and 2 bytes stay unread.
    size_t items = (in->size - in->pos) / size;
    if (items > count)
        items = count;
    memcpy(dst, in->data + in->pos, items * size);
    in->pos += items * size;
    return items;
}

int Close(void*)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    input = {data, size, 0};
    sync_device* d = sync_create_device("fuzz");
    sync_io_cb cb = {Open, Read, Close};
    sync_set_io_cb(d, &cb);
    const sync_track* t = sync_get_track(d, "t");
    if (t && t->num_keys > 0)
    {
        assert((size_t)t->num_keys <= (size - 4) / 9);
        for (int i = 0; i < t->num_keys; ++i)
        {
            assert(t->keys[i].type >= KEY_STEP && t->keys[i].type < KEY_TYPE_COUNT);
            assert(i == 0 || t->keys[i - 1].row < t->keys[i].row);
        }
        // Covers rows before the first key, on it, just after it, on the last key and far past it.
        double rows[] = {-1e9, (double)t->keys[0].row, t->keys[0].row + 0.5, (double)t->keys[t->num_keys - 1].row, 1e9};
        for (double row : rows)
            (void)sync_get_val_ptr(t, row);
    }
    sync_destroy_device(d);
    return 0;
}
