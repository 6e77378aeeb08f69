// editor-project: the XML project writer.
//
// Names are escaped for an attribute; values carry nine significant digits
// so that a float read back is the float written, and a decimal point
// whatever locale the program has set. The file
// is written in binary mode, the same bytes on every system. Depends on
// rocket/track, the C standard library and source/port's files.
#include "rocket/editor-project.h"

#include <cstdio>

#include "port/port-files.h"
#include "rocket/c-number.h"

namespace
{

void write_attribute_text(FILE* f, const char* text)
{
    for (const unsigned char* s = (const unsigned char*)text; *s; ++s)
    {
        switch (*s)
        {
        case '&': fputs("&amp;", f); break;
        case '<': fputs("&lt;", f); break;
        case '>': fputs("&gt;", f); break;
        case '"': fputs("&quot;", f); break;
        case '\'': fputs("&apos;", f); break;
        default:
            // Control characters are not allowed raw in XML 1.0 attributes.
            if (*s < 0x20)
                fprintf(f, "&#%d;", *s);
            else
                fputc(*s, f);
        }
    }
}

// Counted in 64 bits: a key at the largest int row needs one row more.
long long row_count(const sync_track* const* tracks, size_t count)
{
    long long rows = editor_project_min_rows;
    for (size_t i = 0; i < count; ++i)
    {
        const sync_track* t = tracks[i];
        if (t->num_keys > 0 && t->keys[t->num_keys - 1].row >= rows)
            rows = (long long)t->keys[t->num_keys - 1].row + 1;
    }
    return rows;
}

} // namespace

int write_editor_project(const sync_track* const* tracks, size_t count, FILE* f)
{
    fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", f);
    fprintf(f, "<sync rows=\"%lld\">\n<tracks>\n", row_count(tracks, count));
    for (size_t i = 0; i < count; ++i)
    {
        const sync_track* t = tracks[i];
        fputs("<track name=\"", f);
        write_attribute_text(f, t->name);
        fputs("\">\n", f);
        for (int k = 0; k < t->num_keys; ++k)
        {
            char value[32];
            format_c_number(value, sizeof(value), "%.9g", (double)t->keys[k].value);
            fprintf(f, "<key row=\"%d\" value=\"%s\" interpolation=\"%d\"/>\n", t->keys[k].row, value,
                    (int)t->keys[k].type);
        }
        fputs("</track>\n", f);
    }
    fputs("</tracks>\n</sync>\n", f);
    return ferror(f) ? -1 : 0;
}

int save_editor_project(const sync_track* const* tracks, size_t count, const char* path)
{
    FILE* f = zarn::port::OpenFile(path, "wb");
    if (!f)
        return -1;
    bool ok = write_editor_project(tracks, count, f) == 0;
    // A full disk shows up at the latest when the buffer is flushed.
    ok = fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}
