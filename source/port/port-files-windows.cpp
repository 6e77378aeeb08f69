// port-files on Windows: the wide-character Win32 calls behind UTF-8 names.
//
// The narrow C calls would read a name in the system's code page, so a
// folder named in another script could not be opened; every name goes
// through MultiByteToWideChar to the W calls instead. Streams are binary so
// that no line ending gains a CR. Files are replaced with MoveFileExW,
// since rename() refuses an existing target here.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>

#include "port/port-files.h"
#include "port/port-names-windows.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace zarn
{
namespace port
{

namespace
{

// The errno value whose message says what the Windows error says.
int ErrnoFor(DWORD error)
{
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

bool FailWithLastError()
{
    errno = ErrnoFor(GetLastError());
    return false;
}

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A symlink or a junction stands for another path; other reparse points
// (a cloud placeholder, a deduplicated file) are the file itself.
void Classify(DWORD attributes, bool knownTag, DWORD tag, PathInfo* info)
{
    bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (!knownTag || IsReparseTagNameSurrogate(tag));
    if (link || (attributes & FILE_ATTRIBUTE_DEVICE))
        info->kind = PathKind::Other;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        info->kind = PathKind::Folder;
    else
        info->kind = PathKind::File;
    info->readOnly = info->kind == PathKind::File && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool Describe(const std::string& path, bool follow, PathInfo* info)
{
    *info = PathInfo();
    std::wstring name;
    if (!Widen(path, &name))
        return false;
    // Opened for its attributes only, so that a file in use or one the
    // user may not read can still be told apart; backup semantics let a
    // folder be opened too.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        DWORD error = GetLastError();
        if (IsMissing(error))
            return true;
        // Some files cannot be opened at all (the page file, say); their
        // attributes still tell what they are, though not which file.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        {
            if (IsMissing(GetLastError()))
                return true;
            errno = ErrnoFor(error);
            return false;
        }
        Classify(data.dwFileAttributes, false, 0, info);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION about;
    bool ok = GetFileInformationByHandle(h, &about) != 0;
    DWORD error = GetLastError();
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    bool knownTag = ok && (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                    GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof(tag));
    CloseHandle(h);
    if (!ok)
    {
        errno = ErrnoFor(error);
        return false;
    }
    Classify(about.dwFileAttributes, knownTag, tag.ReparseTag, info);
    info->identified = true;
    info->volume = about.dwVolumeSerialNumber;
    info->index = (unsigned long long)about.nFileIndexHigh << 32 | about.nFileIndexLow;
    return true;
}

// Windows refuses to open a folder as a file with "access denied"; POSIX
// says what is in the way, and so do we.
void NameFolderInTheWay(const std::string& path)
{
    PathInfo info;
    int error = errno;
    if (error == EACCES && Describe(path, true, &info) && info.kind == PathKind::Folder)
        error = EISDIR;
    errno = error;
}

HANDLE StreamHandle(FILE* f)
{
    return (HANDLE)_get_osfhandle(_fileno(f));
}

} // namespace

bool LookAt(const std::string& path, PathInfo* info)
{
    return Describe(path, false, info);
}

bool LookThrough(const std::string& path, PathInfo* info)
{
    return Describe(path, true, info);
}

FILE* OpenFile(const std::string& path, const char* mode)
{
    std::wstring name;
    if (!Widen(path, &name))
        return nullptr;
    std::wstring wideMode;
    for (const char* m = mode; *m; ++m)
    {
        if (*m != 'b' && *m != 't')
            wideMode += (wchar_t)(unsigned char)*m;
    }
    wideMode += L'b';
    FILE* f = _wfopen(name.c_str(), wideMode.c_str());
    if (!f)
        NameFolderInTheWay(path);
    return f;
}

FILE* CreateNewFile(const std::string& path)
{
    std::wstring name;
    if (!Widen(path, &name))
        return nullptr;
    // CREATE_NEW fails on any name that exists, a link to nowhere
    // included, before anything could be followed; opening the reparse
    // point itself makes sure of that. The rights to the file's access
    // list let CopyPermissions give it the replaced file's.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, share, nullptr, CREATE_NEW, flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        h = CreateFileW(name.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        FailWithLastError();
        return nullptr;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_WRONLY | _O_BINARY);
    if (fd == -1)
    {
        int error = errno;
        CloseHandle(h);
        DeleteFileW(name.c_str());
        errno = error;
        return nullptr;
    }
    FILE* f = _fdopen(fd, "wb");
    if (!f)
    {
        int error = errno;
        _close(fd);
        // The name is ours: nothing held it a moment ago.
        DeleteFileW(name.c_str());
        errno = error;
    }
    return f;
}

// A file's permissions here are its access list. The explicit entries are
// copied; inherited ones come from the folder, as they did for the old
// file, unless the old file was cut off from inheriting.
void CopyPermissions(FILE* to, const std::string& from)
{
    PathInfo info;
    std::wstring name;
    if (!LookAt(from, &info) || info.kind != PathKind::File || !Widen(from, &name))
        return;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (dacl && GetSecurityDescriptorControl(descriptor, &control, &revision))
    {
        SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION;
        which |= (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                               : UNPROTECTED_DACL_SECURITY_INFORMATION;
        HANDLE h = StreamHandle(to);
        if (h != INVALID_HANDLE_VALUE)
            SetSecurityInfo(h, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    }
    LocalFree(descriptor);
}

bool FlushToDisk(FILE* f)
{
    if (fflush(f) != 0 || ferror(f))
        return false;
    HANDLE h = StreamHandle(f);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    return FlushFileBuffers(h) || FailWithLastError();
}

bool MoveReplacing(const std::string& from, const std::string& to)
{
    std::wstring wideFrom, wideTo;
    if (!Widen(from, &wideFrom) || !Widen(to, &wideTo))
        return false;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    FailWithLastError();
    NameFolderInTheWay(to);
    return false;
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    std::wstring wideFrom, wideTo;
    if (!Widen(from, &wideFrom) || !Widen(to, &wideTo))
        return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH) || FailWithLastError();
}

bool RemoveFile(const std::string& path)
{
    std::wstring name;
    if (!Widen(path, &name))
        return false;
    return DeleteFileW(name.c_str()) || FailWithLastError();
}

bool MakeFolder(const std::string& path)
{
    std::wstring name;
    if (!Widen(path, &name))
        return false;
    return CreateDirectoryW(name.c_str(), nullptr) || FailWithLastError();
}

// Windows has no call that flushes a folder's entries as fsync on a folder
// does: NTFS records a rename in its journal, and MOVEFILE_WRITE_THROUGH
// has MoveFileExW return only once the move has been written through.
bool FlushFolder(const std::string&)
{
    return true;
}

const char folderSeparators[] = "/\\";

std::string CurrentFolder()
{
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return ".";
    std::wstring wide(size, L'\0');
    DWORD length = GetCurrentDirectoryW(size, &wide[0]);
    if (length == 0 || length >= size)
        return ".";
    wide.resize(length);
    std::string text;
    return Narrow(wide, &text) ? text : ".";
}

bool IsAbsolutePath(const char* path)
{
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
    return path[0] == '/' || path[0] == '\\' || drive;
}

} // namespace port
} // namespace zarn
