// port-files: the file system calls that differ between POSIX and Windows.
//
// Paths are UTF-8 and may use '/' between folders on both systems. Files
// are always opened in binary mode, so a written file holds the same bytes
// everywhere. A call that fails returns false (or null) with the reason in
// errno; Windows errors are turned into the nearest errno value, so a
// caller's strerror(errno) reads the same on both systems. One
// implementation per system: port-files-posix.cpp, port-files-windows.cpp.
#pragma once

#include <cstdio>
#include <string>

namespace zarn
{
namespace port
{

enum class PathKind
{
    None,    // nothing holds the name
    File,
    Folder,
    Other    // a symlink (or Windows link) when not followed, a device, ...
};

struct PathInfo
{
    PathKind kind = PathKind::None;
    bool readOnly = false;  // a file nobody may write
    // The file itself, whatever path leads to it: device and inode on
    // POSIX, volume serial number and file index on Windows.
    bool identified = false;
    unsigned long long volume = 0;
    unsigned long long index = 0;
};

// What holds the name `path` itself (a link is not followed); false, with
// errno, only when that cannot be told.
bool LookAt(const std::string& path, PathInfo* info);
// The same for what the path leads to, following links as opening it does.
bool LookThrough(const std::string& path, PathInfo* info);

// fopen for a UTF-8 name, always binary ("w" writes what "wb" writes).
FILE* OpenFile(const std::string& path, const char* mode);

// Creates the file `path` for writing. Fails with EEXIST when anything at
// all holds the name (a dangling link too): nothing there is followed,
// truncated or replaced.
FILE* CreateNewFile(const std::string& path);
// Gives the open file `to` the permissions of the file at `from` (not
// followed), when that is an ordinary file; does nothing otherwise.
void CopyPermissions(FILE* to, const std::string& from);
// Flushes the stream and the system's cache: true once the bytes are on
// the disk.
bool FlushToDisk(FILE* f);

// Renames the file `from` to `to`, replacing the file there in one step.
bool MoveReplacing(const std::string& from, const std::string& to);
// Renames `from` to `to`; fails with EEXIST when something holds `to`.
bool MoveWithoutReplacing(const std::string& from, const std::string& to);
// Removes the name `path` (a link, not what it leads to).
bool RemoveFile(const std::string& path);
bool MakeFolder(const std::string& path);
// Makes the renames made in `folder` durable.
bool FlushFolder(const std::string& folder);

// The characters that end a folder's name in a path: "/" on POSIX, either
// slash on Windows.
extern const char folderSeparators[];

// The working folder, or "." when it cannot be told.
std::string CurrentFolder();
// A path that does not start from the working folder ("/x"; on Windows
// also "\\x" and "C:...").
bool IsAbsolutePath(const char* path);

} // namespace port
} // namespace zarn
