// editor-files: writing a set of files all-or-nothing, as far as the system
// allows.
//
// The steps run over the whole set one after another (check every target,
// write and flush every temporary, set aside what must be kept, rename
// every temporary, flush the folders), so that nothing the user had changes
// until all of the new content is safely on disk. Depends on rocket/device
// (create_leading_dirs) and source/port's files (exclusive create, flush,
// rename with and without replacing).
#include "rocket/editor-files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "port/port-files.h"
#include "rocket/device.h"

namespace zarn
{

namespace
{

const int maxNameTries = 100;

FileIdentity IdentityOf(const port::PathInfo& info)
{
    FileIdentity id;
    id.device = info.volume;
    id.inode = info.index;
    id.valid = info.identified;
    return id;
}

std::string Numbered(const std::string& stem, int n)
{
    return n == 1 ? stem : stem + "-" + std::to_string(n);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of(port::folderSeparators);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A replaced file keeps the permissions the user gave it; one set aside
// gives none (they may be why it could not be read).
void KeepPermissions(FILE* f, const std::string& path, const FileIdentity& keep)
{
    port::PathInfo there;
    if (port::LookAt(path, &there) && there.kind == port::PathKind::File && !(IdentityOf(there) == keep))
        port::CopyPermissions(f, path);
}

// Creates a temporary beside `path` that did not exist before.
FILE* CreateTemporary(const std::string& path, std::string* temp)
{
    for (int n = 1; n <= maxNameTries; ++n)
    {
        std::string name = Numbered(path + ".tmp", n);
        FILE* f = port::CreateNewFile(name);
        if (f)
        {
            *temp = name;
            return f;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

} // namespace

FileIdentity IdentifyFile(const std::string& path)
{
    port::PathInfo info;
    if (!port::LookAt(path, &info) || info.kind == port::PathKind::None)
        return FileIdentity();
    return IdentityOf(info);
}

bool SetFileAside(const std::string& path, std::string* moved, std::string* why)
{
    for (int n = 1; n <= maxNameTries; ++n)
    {
        std::string name = Numbered(path + ".unreadable", n);
        if (port::MoveWithoutReplacing(path, name))
        {
            *moved = name;
            return true;
        }
        if (errno != EEXIST)
        {
            *why = strerror(errno);
            return false;
        }
    }
    *why = "no free name beside it";
    return false;
}

void FileSet::Add(const std::string& path, Writer write, FileIdentity keep)
{
    entries.push_back({path, std::string(), std::move(write), keep});
}

bool FileSet::Write()
{
    failedPath.clear();
    why.clear();
    replaced = 0;
    setAside.clear();
    for (const Entry& e : entries)
    {
        if (!Check(e))
            return false;
    }
    for (Entry& e : entries)
    {
        if (!WriteTemporary(e))
        {
            RemoveTemporaries();
            return false;
        }
    }
    for (Entry& e : entries)
    {
        if (!SetAsideIfKept(e))
        {
            RemoveTemporaries();
            return false;
        }
    }
    for (Entry& e : entries)
    {
        if (!Rename(e))
        {
            RemoveTemporaries();
            return false;
        }
    }
    return SyncFolders();
}

bool FileSet::Check(const Entry& e)
{
    errno = 0;
    if (create_leading_dirs(e.path.c_str()) != 0)
        return Fail(e.path, errno ? strerror(errno) : "a file stands where its folder should be");
    port::PathInfo there;
    if (!port::LookAt(e.path, &there))
        return Fail(e.path, strerror(errno));
    if (there.kind == port::PathKind::Folder)
        return Fail(e.path, strerror(EISDIR));
    // Nobody may write it: the user wants it kept as it is.
    if (there.readOnly && !(e.keep == IdentityOf(there)))
        return Fail(e.path, "it is read-only");
    return true;
}

bool FileSet::WriteTemporary(Entry& e)
{
    FILE* f = CreateTemporary(e.path, &e.temp);
    if (!f)
        return Fail(e.path, strerror(errno));
    KeepPermissions(f, e.path, e.keep);
    errno = 0;
    bool ok = e.write(f) && port::FlushToDisk(f);
    int error = errno;
    ok = fclose(f) == 0 && ok;
    if (!error)
        error = errno;
    if (!ok)
        return Fail(e.path, error ? strerror(error) : "incomplete write");
    return true;
}

bool FileSet::SetAsideIfKept(const Entry& e)
{
    if (!(IdentifyFile(e.path) == e.keep))
        return true;
    std::string moved, reason;
    if (!SetFileAside(e.path, &moved, &reason))
        return Fail(e.path, "the unreadable file there could not be set aside: " + reason);
    setAside.emplace_back(e.path, moved);
    return true;
}

bool FileSet::Rename(Entry& e)
{
    if (!port::MoveReplacing(e.temp, e.path))
        return Fail(e.path, strerror(errno));
    e.temp.clear();
    ++replaced;
    return true;
}

// The renames are only durable once each folder's entries are on disk.
bool FileSet::SyncFolders()
{
    std::set<std::string> folders;
    for (const Entry& e : entries)
        folders.insert(FolderOf(e.path));
    for (const std::string& folder : folders)
    {
        if (!port::FlushFolder(folder))
            return Fail(folder, strerror(errno));
    }
    return true;
}

// Only names this set created itself are removed.
void FileSet::RemoveTemporaries()
{
    for (Entry& e : entries)
    {
        if (!e.temp.empty())
            port::RemoveFile(e.temp);
        e.temp.clear();
    }
}

bool FileSet::Fail(const std::string& path, const std::string& reason)
{
    failedPath = path;
    why = reason;
    return false;
}

} // namespace zarn
