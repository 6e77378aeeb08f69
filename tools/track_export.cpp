// track_export: turns a sync device's ".track" files into C++ source, or
// into a sync editor's XML project.
//
// Reads the named tracks the way the sync device does ("<base>_<encoded
// name>.track") and writes the header and source that compile back into
// constant sync_track tables, or the project an editor opens. Built beside
// the card, it can also write the card's compiled-in tracks as a project.
// Depends on rocket/device, rocket/sync, rocket/editor-project and
// source/port's files.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/port-files.h"
#include "rocket/device.h"
#include "rocket/editor-project.h"
#include "rocket/sync.h"
#ifdef ZARN_EXPORT_CARD_TRACKS
#include "rocket_tracks.h"
#endif

namespace
{

// Printed to stdout when asked for and to stderr after a wrong command line. The exit statuses it
// lists are the values main returns, so change the two together.
const char help_text[] =
    "Usage: track_export BASE HEADER SOURCE TRACK...\n"
    "       track_export --xml PROJECT BASE TRACK...\n"
#ifdef ZARN_EXPORT_CARD_TRACKS
    "       track_export --xml PROJECT --card\n"
#endif
    "\n"
    "Turns sync track files into a C++ header and source that compile into\n"
    "constant sync_track tables, so that tracks edited with a sync editor can\n"
    "be built into the program.\n"
    "\n"
    "  BASE    the base name the tracks were saved under, relative to the\n"
    "          current folder (\"sync\" for the sync driver's device): the\n"
    "          track 'camera:x' is read from 'sync_camera-3Ax.track'\n"
    "  HEADER  the header to write (declares one track per name)\n"
    "  SOURCE  the source to write (defines the key tables and tracks)\n"
    "  TRACK   the names of the tracks to export, in order\n"
    "\n"
    "Both files are replaced. Their contents are wrapped in #ifdef SYNC_PLAYER;\n"
    "the zarn library defines SYNC_PLAYER for programs built on it. Values are\n"
    "written with six decimals. In the written code a track's name is its\n"
    "name with every character that cannot stand in an identifier turned\n"
    "into '_' ('camera:x' becomes camera_x).\n"
    "\n"
    "With --xml the tracks are written instead as a sync editor's XML project\n"
    "file (<sync rows=..><tracks><track name=..><key row=.. value=..\n"
    "interpolation=../>...), which the editor opens to go on editing them.\n"
#ifdef ZARN_EXPORT_CARD_TRACKS
    "--card writes the birthday card's sixteen compiled-in tracks instead of\n"
    "reading track files.\n"
#endif
    "\n"
    "Exit status: 0 when every track was exported, 1 when a track file could\n"
    "not be read or an output file not written, 2 for a wrong command line.\n";

// Opens the file in "wb" mode and closes it again, writing nothing. The probe is not neutral: it
// creates a missing file and empties an existing one, so it belongs after the tracks have loaded.
bool CanWrite(const char* path)
{
    FILE* f = zarn::port::OpenFile(path, "wb");
    if (!f)
    {
        fprintf(stderr, "track_export: cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    fclose(f);
    return true;
}

// Reads one track into the device; repeated names are read once.
bool LoadTrack(sync_device* d, const char* name)
{
    // Naming 'a b a' leaves two tracks, a and b, in order of first mention. A second entry would
    // make the generated source define the same track twice.
    if (find_track(d, name) >= 0)
        return true;
    int idx = create_track(d, name);
    if (idx < 0)
    {
        fprintf(stderr, "track_export: out of memory\n");
        return false;
    }
    // A nonzero result means failure. The new track stays in the device, so the caller has to give
    // up rather than export it.
    if (read_track_data(d, d->tracks[idx]) != 0)
    {
        fprintf(stderr, "track_export: cannot read track '%s' from %s (missing or damaged file)\n", name,
                sync_track_path(d->base, name));
        return false;
    }
    return true;
}

// Writes one output whole; false, with a line, when any of it did not
// reach the file (a full disk shows at the latest when it is closed).
bool WriteOutput(const char* path, bool (*write)(FILE*, const sync_track* const*, size_t), const sync_device* d)
{
    // The header and source writers share one signature, so opening, closing and error reporting
    // live here once for both.
    FILE* f = zarn::port::OpenFile(path, "wb");
    if (!f)
    {
        fprintf(stderr, "track_export: cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    // Cleared so that a value left by an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    bool ok = write(f, d->tracks, d->num_tracks);
    // Saved before fclose, which can change errno.
    int error = errno;
    // fclose stands first in the condition so that the file is closed even when the writer failed;
    // with the operands swapped, && would skip it.
    ok = fclose(f) == 0 && ok;
    if (!error)
        error = errno;
    if (!ok)
        fprintf(stderr, "track_export: cannot write %s: %s\n", path, error ? strerror(error) : "incomplete write");
    return ok;
}

int Export(sync_device* d, const char* header, const char* source)
{
    // Both paths are tried before either gets content, so an unwritable source path is found
    // before a header is generated that would have no matching source.
    if (!CanWrite(header) || !CanWrite(source))
        return 1;
    if (!WriteOutput(header, write_sync_header, d) || !WriteOutput(source, write_sync_source, d))
        return 1;
    printf("Exported %zu tracks to %s and %s\n", d->num_tracks, header, source);
    return 0;
}

int ExportProject(sync_device* d, const char* project)
{
    if (save_editor_project(d->tracks, d->num_tracks, project) != 0)
    {
        fprintf(stderr, "track_export: cannot write %s: %s\n", project, strerror(errno));
        return 1;
    }
    printf("Exported %zu tracks to %s\n", d->num_tracks, project);
    return 0;
}

int ExportCompiledProject(const char* project)
{
#ifdef ZARN_EXPORT_CARD_TRACKS
    // These tables are linked into the program, so no device or track file is involved. The array
    // order is the order handed to the project writer, and the help text states the count of
    // sixteen.
    const sync_track* const tracks[] = {
        &faceX,    &faceY,    &faceScale,      &faceRotation, &faceZeta, &presentX,   &presentY, &presentZ,
        &presentScale, &presentVisible, &scrollX, &scrollY, &scrollSize, &greetX, &greetY, &greetSize,
    };
    const size_t count = sizeof(tracks) / sizeof(tracks[0]);
    if (save_editor_project(tracks, count, project) != 0)
    {
        fprintf(stderr, "track_export: cannot write %s: %s\n", project, strerror(errno));
        return 1;
    }
    printf("Exported %zu tracks to %s\n", count, project);
    return 0;
#else
    (void)project;
    fputs("track_export: this build holds no compiled-in tracks\n", stderr);
    return 2;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))
    {
        fputs(help_text, stdout);
        return 0;
    }
    // Both forms put the first track at argv[4]: 'sync a.h a.cpp camera:x' has the base in
    // argv[1], while '--xml p.xml sync camera:x' has the project in argv[2] and the base in
    // argv[3].
    bool xml = argc >= 2 && strcmp(argv[1], "--xml") == 0;
    // Must precede the argc check below, since this form has only four arguments and would be
    // turned away as too short.
    if (xml && argc == 4 && strcmp(argv[3], "--card") == 0)
        return ExportCompiledProject(argv[2]);
    if (argc < 5)
    {
        fputs(help_text, stderr);
        return 2;
    }
    const char* base = xml ? argv[3] : argv[1];
    sync_device* d = sync_create_device(base);
    if (!d)
    {
        fprintf(stderr, "track_export: the base name '%s' must be a relative path\n", base);
        return 2;
    }
    int status = 0;
    // Stops at the first track that fails, so one error line is printed and the status stays 1.
    for (int i = 4; i < argc && status == 0; ++i)
    {
        if (!LoadTrack(d, argv[i]))
            status = 1;
    }
    // Output files are opened only once every track has loaded, so a missing track leaves earlier
    // exports as they were.
    if (status == 0)
        status = xml ? ExportProject(d, argv[2]) : Export(d, argv[2], argv[3]);
    sync_destroy_device(d);
    return status;
}
