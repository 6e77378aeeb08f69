// editor-files: a set of files that replace their earlier versions together.
//
// The sync editor writes several files that only make sense side by side
// (track files, the tables compiled from them, the editor project). Each is
// first written whole under a temporary name beside its own and flushed to
// disk; only when every one is there are they renamed into place and their
// folders flushed. So a failure before the renames leaves every earlier file
// as it was, and a power cut leaves each file either old or new. Targets are
// checked first (a folder or a read-only file in a file's place fails the
// set before anything is renamed). Temporary names are created exclusively
// and never through a symlink, and they are the only files ever removed. A
// file the program could not read can be set aside under a new name rather
// than replaced. Depends on rocket/device (folders) and the portability
// layer's files (source/port).
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zarn
{

// One file on disk, whatever path leads to it: by device and inode (on
// Windows, volume serial number and file index).
struct FileIdentity
{
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool valid = false;

    bool operator==(const FileIdentity& o) const
    {
        return valid && o.valid && device == o.device && inode == o.inode;
    }
};

// The file at `path` itself (a symlink is not followed); invalid when none.
FileIdentity IdentifyFile(const std::string& path);

// Renames the file at `path` to the first of "<path>.unreadable",
// "<path>.unreadable-2", ... that nothing holds, never replacing anything;
// the new name goes to `moved`, or the reason to `why`.
bool SetFileAside(const std::string& path, std::string* moved, std::string* why);

class FileSet
{
public:
    // Writes one file's content; false when it could not be written.
    typedef std::function<bool(FILE*)> Writer;

    // Adds the file at `path`. When the file found there at renaming time
    // is `keep`, it is set aside instead of replaced.
    void Add(const std::string& path, Writer write, FileIdentity keep = FileIdentity());

    // Writes the whole set; false at the first failure, with the file and
    // the reason below. Replaced() tells how many files were already in
    // place then (only a failed rename leaves any).
    bool Write();

    const std::string& FailedPath() const { return failedPath; }
    const std::string& Why() const { return why; }
    size_t Replaced() const { return replaced; }
    // (old path, new name) of every file set aside by the last Write.
    const std::vector<std::pair<std::string, std::string>>& SetAside() const { return setAside; }

private:
    struct Entry
    {
        std::string path;
        std::string temp;
        Writer write;
        FileIdentity keep;
    };

    bool Check(const Entry& e);
    bool WriteTemporary(Entry& e);
    bool SetAsideIfKept(const Entry& e);
    bool Rename(Entry& e);
    bool SyncFolders();
    void RemoveTemporaries();
    bool Fail(const std::string& path, const std::string& reason);

    std::vector<Entry> entries;
    std::string failedPath, why;
    size_t replaced = 0;
    std::vector<std::pair<std::string, std::string>> setAside;
};

} // namespace zarn
