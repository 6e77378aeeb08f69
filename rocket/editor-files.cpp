// editor-files: writing a set of files all-or-nothing, as far as POSIX
// allows.
//
// The steps run over the whole set one after another (check every target,
// write and flush every temporary, set aside what must be kept, rename
// every temporary, flush the folders), so that nothing the user had changes
// until all of the new content is safely on disk. Depends on rocket/device
// (create_leading_dirs) and POSIX open/fsync/rename/renameat2.
#include "rocket/editor-files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "rocket/device.h"

namespace zarn
{

namespace
{

const int maxNameTries = 100;

FileIdentity IdentityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = (unsigned long long)st.st_dev;
    id.inode = (unsigned long long)st.st_ino;
    id.valid = true;
    return id;
}

std::string Numbered(const std::string& stem, int n)
{
    return n == 1 ? stem : stem + "-" + std::to_string(n);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename that fails with EEXIST rather than replace anything. Where the
// file system has no such rename, a second link and the removal of the old
// name do the same.
bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    // The content is safe under the new name whatever this does.
    unlink(from.c_str());
    return true;
}

// A replaced file keeps the permissions the user gave it; one set aside
// gives none (they may be why it could not be read).
void KeepMode(int fd, const std::string& path, const FileIdentity& keep)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(IdentityOf(st) == keep))
        fchmod(fd, st.st_mode & 07777);
}

// Creates a temporary beside `path` that did not exist before.
int CreateTemporary(const std::string& path, std::string* temp)
{
    for (int n = 1; n <= maxNameTries; ++n)
    {
        std::string name = Numbered(path + ".tmp", n);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            *temp = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileIdentity IdentifyFile(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return FileIdentity();
    return IdentityOf(st);
}

bool SetFileAside(const std::string& path, std::string* moved, std::string* why)
{
    for (int n = 1; n <= maxNameTries; ++n)
    {
        std::string name = Numbered(path + ".unreadable", n);
        if (MoveWithoutReplacing(path, name))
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
    struct stat st;
    if (lstat(e.path.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return true;
        return Fail(e.path, strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        return Fail(e.path, strerror(EISDIR));
    // Nobody may write it: the user wants it kept as it is.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0 && !(e.keep == IdentityOf(st)))
        return Fail(e.path, "it is read-only");
    return true;
}

bool FileSet::WriteTemporary(Entry& e)
{
    int fd = CreateTemporary(e.path, &e.temp);
    if (fd < 0)
        return Fail(e.path, strerror(errno));
    KeepMode(fd, e.path, e.keep);
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        int error = errno;
        close(fd);
        return Fail(e.path, strerror(error));
    }
    errno = 0;
    bool ok = e.write(f) && fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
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
    if (rename(e.temp.c_str(), e.path.c_str()) != 0)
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
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool ok = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
        int error = errno;
        if (fd >= 0)
            close(fd);
        if (!ok)
            return Fail(folder, strerror(error));
    }
    return true;
}

// Only names this set created itself are removed.
void FileSet::RemoveTemporaries()
{
    for (Entry& e : entries)
    {
        if (!e.temp.empty())
            unlink(e.temp.c_str());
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
