// The editor's file set (rocket/editor-files) on the real file system: the
// exact bytes land, earlier files are replaced in one step, a failure
// leaves every earlier file as it was, kept files are set aside under free
// names, and a file is known by its identity whatever path leads to it.
// The Windows build runs these under Wine, where replacing an existing file,
// binary mode and file identity each take calls of their own.
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "rocket/editor-files.h"
#include "support/fixtures.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

// Bytes a text-mode stream would change: line ends, a lone carriage return,
// the Ctrl-Z that ends text on Windows, a NUL and a high byte.
const std::string kAwkward = std::string("one\ntwo\r\nthree\rfour\x1a" "five", 22) + std::string(1, '\0') + "\xff\n";

FileSet::Writer Bytes(const std::string& bytes)
{
    return [bytes](FILE* f) { return fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); };
}

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class FileSetTest : public testing::Test
{
protected:
    void SetUp() override { dir = MakeTempDir(); }
    void TearDown() override { RemoveTree(dir); }
    std::string At(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

} // namespace

TEST_F(FileSetTest, NewFilesHoldExactlyTheBytesWritten)
{
    FileSet set;
    set.Add(At("a.track"), Bytes(kAwkward));
    set.Add(At("sub/b.h"), Bytes("int b;\n"));
    ASSERT_TRUE(set.Write()) << set.FailedPath() << ": " << set.Why();
    EXPECT_EQ(2u, set.Replaced());
    EXPECT_EQ(kAwkward, ReadFileBytes(At("a.track")));
    EXPECT_EQ("int b;\n", ReadFileBytes(At("sub/b.h")));
    EXPECT_EQ((std::set<std::string>{"a.track", "sub"}), Names(dir));
    EXPECT_EQ((std::set<std::string>{"b.h"}), Names(At("sub")));
}

TEST_F(FileSetTest, ExistingFilesAreReplacedAndNoTemporaryStays)
{
    WriteFileBytes(At("a.track"), "old a, which is longer than the new content");
    WriteFileBytes(At("b.rocket"), "old b");
    FileSet set;
    set.Add(At("a.track"), Bytes("new a"));
    set.Add(At("b.rocket"), Bytes(kAwkward));
    ASSERT_TRUE(set.Write()) << set.FailedPath() << ": " << set.Why();
    EXPECT_EQ(2u, set.Replaced());
    EXPECT_EQ("new a", ReadFileBytes(At("a.track")));
    EXPECT_EQ(kAwkward, ReadFileBytes(At("b.rocket")));
    EXPECT_EQ((std::set<std::string>{"a.track", "b.rocket"}), Names(dir));

    // And again over the files it wrote itself.
    FileSet again;
    again.Add(At("a.track"), Bytes("third"));
    ASSERT_TRUE(again.Write()) << again.FailedPath() << ": " << again.Why();
    EXPECT_EQ("third", ReadFileBytes(At("a.track")));
    EXPECT_EQ((std::set<std::string>{"a.track", "b.rocket"}), Names(dir));
}

TEST_F(FileSetTest, AFailureLeavesEveryEarlierFileAsItWas)
{
    struct Case
    {
        const char* what;
        bool folderInPlace;  // else the second writer fails
    } cases[] = {{"a writer fails", false}, {"a folder stands in a file's place", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RemoveTree(dir);
        dir = MakeTempDir();
        WriteFileBytes(At("a.track"), "old a");
        if (c.folderInPlace)
            std::filesystem::create_directory(At("b.track"));
        else
            WriteFileBytes(At("b.track"), "old b");
        FileSet set;
        set.Add(At("a.track"), Bytes("new a"));
        set.Add(At("b.track"), c.folderInPlace ? Bytes("new b") : FileSet::Writer([](FILE*) { return false; }));
        EXPECT_FALSE(set.Write());
        EXPECT_EQ(At("b.track"), set.FailedPath());
        EXPECT_FALSE(set.Why().empty());
        EXPECT_EQ(0u, set.Replaced());
        EXPECT_EQ("old a", ReadFileBytes(At("a.track")));
        if (!c.folderInPlace)
        {
            EXPECT_EQ("old b", ReadFileBytes(At("b.track")));
        }
        EXPECT_EQ((std::set<std::string>{"a.track", "b.track"}), Names(dir)) << "no temporary is left";
    }
}

TEST_F(FileSetTest, AKeptFileIsSetAsideUnderAFreeNameNeverReplacingOne)
{
    WriteFileBytes(At("t.track"), "unreadable 1");
    FileSet first;
    first.Add(At("t.track"), Bytes("new 1"), IdentifyFile(At("t.track")));
    ASSERT_TRUE(first.Write()) << first.FailedPath() << ": " << first.Why();
    ASSERT_EQ(1u, first.SetAside().size());
    EXPECT_EQ(At("t.track.unreadable"), first.SetAside()[0].second);

    // The next one finds that name taken and takes the one after.
    WriteFileBytes(At("t.track"), "unreadable 2");
    FileSet second;
    second.Add(At("t.track"), Bytes("new 2"), IdentifyFile(At("t.track")));
    ASSERT_TRUE(second.Write()) << second.FailedPath() << ": " << second.Why();
    ASSERT_EQ(1u, second.SetAside().size());
    EXPECT_EQ(At("t.track.unreadable-2"), second.SetAside()[0].second);

    EXPECT_EQ("new 2", ReadFileBytes(At("t.track")));
    EXPECT_EQ("unreadable 1", ReadFileBytes(At("t.track.unreadable")));
    EXPECT_EQ("unreadable 2", ReadFileBytes(At("t.track.unreadable-2")));

    // SetFileAside alone, likewise.
    std::string moved, why;
    ASSERT_TRUE(SetFileAside(At("t.track"), &moved, &why)) << why;
    EXPECT_EQ(At("t.track.unreadable-3"), moved);
    EXPECT_EQ("new 2", ReadFileBytes(moved));
    EXPECT_EQ("unreadable 1", ReadFileBytes(At("t.track.unreadable")));
}

TEST_F(FileSetTest, AFileIsKnownByItselfWhateverPathLeadsToIt)
{
    WriteFileBytes(At("a"), "a");
    WriteFileBytes(At("b"), "a");
    FileIdentity a = IdentifyFile(At("a"));
    EXPECT_TRUE(a.valid);
    EXPECT_TRUE(a == IdentifyFile(dir + "/./a"));
    EXPECT_FALSE(a == IdentifyFile(At("b"))) << "two files with the same bytes are two files";
    EXPECT_FALSE(IdentifyFile(At("missing")).valid);

    // A file the set replaced is another file; one it did not touch is not.
    FileSet set;
    set.Add(At("a"), Bytes("new"));
    ASSERT_TRUE(set.Write());
    EXPECT_FALSE(a == IdentifyFile(At("a")));
    FileSet keep;
    keep.Add(At("b"), Bytes("kept aside"), IdentifyFile(At("a")));
    ASSERT_TRUE(keep.Write());
    EXPECT_TRUE(keep.SetAside().empty()) << "only the file named as kept is set aside";
}
