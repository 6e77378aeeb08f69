// port-files on POSIX: stat, open with O_EXCL|O_NOFOLLOW, fsync, rename.
//
// Binary and text mode are the same here, and names are bytes, so paths
// and modes go to the system as they are.
#include "port/port-files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn
{
namespace port
{

namespace
{

bool Describe(int result, const struct stat& st, PathInfo* info)
{
    *info = PathInfo();
    if (result != 0)
        return errno == ENOENT;
    if (S_ISREG(st.st_mode))
        info->kind = PathKind::File;
    else if (S_ISDIR(st.st_mode))
        info->kind = PathKind::Folder;
    else
        info->kind = PathKind::Other;
    info->readOnly = info->kind == PathKind::File && (st.st_mode & 0222) == 0;
    info->identified = true;
    info->volume = (unsigned long long)st.st_dev;
    info->index = (unsigned long long)st.st_ino;
    return true;
}

} // namespace

bool LookAt(const std::string& path, PathInfo* info)
{
    struct stat st;
    int result = lstat(path.c_str(), &st);
    return Describe(result, st, info);
}

bool LookThrough(const std::string& path, PathInfo* info)
{
    struct stat st;
    int result = stat(path.c_str(), &st);
    return Describe(result, st, info);
}

FILE* OpenFile(const std::string& path, const char* mode)
{
    return fopen(path.c_str(), mode);
}

FILE* CreateNewFile(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f)
    {
        int error = errno;
        close(fd);
        // The name is ours: nothing held it a moment ago.
        unlink(path.c_str());
        errno = error;
    }
    return f;
}

void CopyPermissions(FILE* to, const std::string& from)
{
    struct stat st;
    if (lstat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fchmod(fileno(to), st.st_mode & 07777);
}

bool FlushToDisk(FILE* f)
{
    return fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
}

bool MoveReplacing(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0;
}

// Where the system or the file system has no rename that refuses to
// replace, a second link and the removal of the old name do the same.
bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    // The content is safe under the new name whatever this does.
    unlink(from.c_str());
    return true;
}

bool RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool MakeFolder(const std::string& path)
{
    return mkdir(path.c_str(), 0777) == 0;
}

// A rename is only durable once its folder's entries are on disk. Some
// file systems cannot flush a folder and say so with EINVAL; there is
// nothing more to do on them.
bool FlushFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// A backslash is an ordinary character in a POSIX name.
const char folderSeparators[] = "/";

std::string CurrentFolder()
{
    char cwd[4096];
    return getcwd(cwd, sizeof(cwd)) ? cwd : ".";
}

bool IsAbsolutePath(const char* path)
{
    return path[0] == '/';
}

} // namespace port
} // namespace zarn
