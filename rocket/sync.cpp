// sync: export of sync tracks as a C++ header and source.
//
// What we write is compiled later, so a track name never reaches the output
// raw: inside its string literal it is escaped, and in the record's name any
// character an identifier cannot hold becomes '_'. Key values are written as
// "%f" writes them in the C locale (six decimals, a decimal point whatever
// locale the program has set). The files are opened in binary mode so
// that they hold the same bytes on every system (text mode on Windows would
// end each line in CR LF). Depends on rocket/track, the C standard library
// and source/port's files.
#include "rocket/sync.h"

#include <cstdio>

#include "port/port-files.h"
#include "rocket/c-number.h"

namespace
{

const char include_line[] = "#include \"rocket/track.h\"\n";
const char end_text[] = "#endif\n // SYNC_PLAYER";

bool is_ident_char(unsigned char c)
{
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name with every character that cannot stand in an identifier turned
// into '_', and a '_' in front when it would start with a digit.
void write_identifier(FILE* f, const char* name)
{
    const unsigned char* s = (const unsigned char*)name;
    if (*s == '\0' || (*s >= '0' && *s <= '9'))
        fputc('_', f);
    for (; *s; ++s)
        fputc(is_ident_char(*s) ? *s : '_', f);
}

// The name as the body of a string literal: quotes, backslashes and '?'
// (trigraphs, under older standards) escaped, control and non-ASCII bytes as
// three-digit octal so that no later character can join the escape.
void write_string_body(FILE* f, const char* name)
{
    for (const unsigned char* s = (const unsigned char*)name; *s; ++s)
    {
        if (*s == '"' || *s == '\\' || *s == '?')
            fprintf(f, "\\%c", *s);
        else if (*s < 0x20 || *s >= 0x7F)
            fprintf(f, "\\%03o", *s);
        else
            fputc(*s, f);
    }
}

void append_text(const char* path, const char* text)
{
    FILE* f = zarn::port::OpenFile(path, "ab");
    if (!f)
        return;
    fputs(text, f);
    fclose(f);
}

void write_keys(FILE* source, const sync_track* t)
{
    fputs("static track_key ", source);
    write_identifier(source, t->name);
    fputs("_keys[] = {", source);
    for (int i = 0; i < t->num_keys; ++i)
    {
        const track_key& k = t->keys[i];
        char value[64];  // a float in fixed notation takes at most 47 characters
        format_c_number(value, sizeof(value), "%f", (double)k.value);
        fprintf(source, "{ %d, %s, %s}, ", k.row, value, key_type_to_string(k.type));
    }
    fputs("};\n", source);
}

// "extern" gives the constant record external linkage: the source does not
// see the header's declaration, and a bare namespace-scope const would stay
// private to its file.
void write_record(FILE* source, const sync_track* t)
{
    fputs("extern const sync_track ", source);
    write_identifier(source, t->name);
    fputs(" = { \"", source);
    write_string_body(source, t->name);
    fputs("\", ", source);
    write_identifier(source, t->name);
    fprintf(source, "_keys,%d};\n", t->num_keys);
}

} // namespace

const char* key_type_to_string(key_type type)
{
    switch (type)
    {
    case KEY_STEP:
        return "KEY_STEP";
    case KEY_LINEAR:
        return "KEY_LINEAR";
    case KEY_SMOOTH:
        return "KEY_SMOOTH";
    case KEY_RAMP:
        return "KEY_RAMP";
    default:
        return "";
    }
}

namespace
{

void write_sync_header_start(FILE* header)
{
    fputs("// sync data declaration\n", header);
    fputs("#ifdef SYNC_PLAYER\n", header);
    fputs("#pragma once\n", header);
    fputs(include_line, header);
}

void write_sync_source_start(FILE* source)
{
    fputs("// sync data implementation\n", source);
    fputs("#ifdef SYNC_PLAYER\n", source);
    fputs(include_line, source);
}

void write_sync_declaration(FILE* header, const sync_track* t)
{
    fputs("extern const sync_track ", header);
    write_identifier(header, t->name);
    fputs(";\n", header);
}

void write_sync_definition(FILE* source, const sync_track* t)
{
    write_keys(source, t);
    write_record(source, t);
}

void write_sync_end(FILE* f)
{
    fputs(end_text, f);
}

} // namespace

bool write_sync_header(FILE* header, const sync_track* const* tracks, size_t count)
{
    write_sync_header_start(header);
    for (size_t i = 0; i < count; ++i)
        write_sync_declaration(header, tracks[i]);
    write_sync_end(header);
    return !ferror(header);
}

bool write_sync_source(FILE* source, const sync_track* const* tracks, size_t count)
{
    write_sync_source_start(source);
    for (size_t i = 0; i < count; ++i)
        write_sync_definition(source, tracks[i]);
    write_sync_end(source);
    return !ferror(source);
}

void start_save_sync(const char* header_path, const char* source_path)
{
    FILE* header = zarn::port::OpenFile(header_path, "wb");
    if (!header)
    {
        printf("Cannot write tracks: No such directory/file %s\n", header_path);
        return;
    }
    write_sync_header_start(header);
    fclose(header);

    FILE* source = zarn::port::OpenFile(source_path, "wb");
    if (!source)
    {
        perror("Error opening file");
        return;
    }
    write_sync_source_start(source);
    fclose(source);
}

void save_sync(const sync_track* t, const char* header_path, const char* source_path)
{
    FILE* header = zarn::port::OpenFile(header_path, "ab");
    FILE* source = header ? zarn::port::OpenFile(source_path, "ab") : nullptr;
    if (!source)
    {
        perror("Error opening file");
        if (header)
            fclose(header);
        return;
    }
    write_sync_definition(source, t);
    write_sync_declaration(header, t);
    fclose(header);
    fclose(source);
}

void end_save_sync(const char* header_path, const char* source_path)
{
    append_text(header_path, end_text);
    append_text(source_path, end_text);
}
