// The Win32 file layer's promises checked directly: no replacing through
// MoveToFreeName, removal only of the very file that was looked at, and
// stamps that tell files and devices apart.

#include "FileIo.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace testfiles;

namespace {

// MoveToFreeName refuses an occupied name with NameTaken and leaves both files as they were, moves
// to a free name with Done, and reports Failed for a device name.
TEST(FileLayer, MoveToFreeNameNeverReplaces) {
    TempDir dir;
    WriteFile(dir / "a", Bytes{1});
    WriteFile(dir / "b", Bytes{2});
    EXPECT_EQ(MoveToFreeName(dir / "a", dir / "b"), PlaceResult::NameTaken);
    EXPECT_EQ(ReadFile(dir / "a"), Bytes{1});
    EXPECT_EQ(ReadFile(dir / "b"), Bytes{2});
    EXPECT_EQ(MoveToFreeName(dir / "a", dir / "c"), PlaceResult::Done);
    EXPECT_EQ(ReadFile(dir / "c"), Bytes{1});
    EXPECT_FALSE(fs::exists(dir / "a"));
    // On Windows "CON" names the console whatever extension follows, so the move fails and "c"
    // stays in place.
    EXPECT_EQ(MoveToFreeName(dir / "c", dir / "CON.wav"), PlaceResult::Failed);
    EXPECT_TRUE(fs::exists(dir / "c"));
}

TEST(FileLayer, StampsTellFilesApart) {
    TempDir dir;
    WriteFile(dir / "a.its", Ramp(10));
    // The hard link gives the same file a second name, while "b.its" has the same bytes but is
    // another file. Only identity, not content, can tell the two apart.
    fs::create_hard_link(dir / "a.its", dir / "link.its");
    WriteFile(dir / "b.its", Ramp(10));

    File file = File::OpenForReading(dir / "a.its");
    ASSERT_TRUE(file.IsOpen());
    // Set to true first, so the test sees StampOf clear it for a file that exists.
    bool missing = true;
    const auto a = StampOf(dir / "a.its", missing);
    ASSERT_TRUE(a);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(a->isRegular);
    EXPECT_EQ(a->size, 10u);
    // The stamp taken through the open handle matches the one taken by path while nothing has
    // changed.
    EXPECT_TRUE(file.OpenedAs().IsUnchanged(*a));
    EXPECT_TRUE(StampOf(dir / "link.its", missing)->IsSameFile(*a));
    EXPECT_FALSE(StampOf(dir / "b.its", missing)->IsSameFile(*a));

    EXPECT_FALSE(StampOf(dir / "none.its", missing));
    EXPECT_TRUE(missing);
    // A missing folder in the path also counts as missing, not as some other failure.
    EXPECT_FALSE(StampOf(dir / "none" / "x.its", missing));
    EXPECT_TRUE(missing);
    const auto device = StampOf(dir / "NUL", missing);
    // NUL may give no stamp or a stamp that is not regular; either one is accepted.
    EXPECT_TRUE(!device || !device->isRegular);
}

TEST(FileLayer, RemoveIfUnchangedRemovesOnlyWhatWasSeen) {
    TempDir dir;
    bool missing = false;

    WriteFile(dir / "same.its", Ramp(10));
    const auto same = StampOf(dir / "same.its", missing);
    ASSERT_TRUE(same);
    EXPECT_EQ(RemoveIfUnchanged(dir / "same.its", *same), RemoveResult::Removed);
    EXPECT_FALSE(fs::exists(dir / "same.its"));

    // Another file now has the name.
    WriteFile(dir / "swapped.its", Ramp(10));
    const auto before = StampOf(dir / "swapped.its", missing);
    ASSERT_TRUE(before);
    WriteFile(dir / "other.its", Ramp(10));
    // The name now holds another file of the same size and content, so only its identity shows the
    // change.
    fs::rename(dir / "other.its", dir / "swapped.its");
    EXPECT_EQ(RemoveIfUnchanged(dir / "swapped.its", *before), RemoveResult::Changed);
    EXPECT_TRUE(fs::exists(dir / "swapped.its"));

    // Grown since it was looked at.
    WriteFile(dir / "grown.its", Ramp(10));
    const auto small = StampOf(dir / "grown.its", missing);
    ASSERT_TRUE(small);
    // The same file is now one byte longer; it is reported Changed and its content is left
    // untouched.
    WriteFile(dir / "grown.its", Ramp(11));
    EXPECT_EQ(RemoveIfUnchanged(dir / "grown.its", *small), RemoveResult::Changed);
    EXPECT_EQ(ReadFile(dir / "grown.its"), Ramp(11));

    // Someone is writing it: left alone.
    WriteFile(dir / "busy.its", Ramp(10));
    const auto busy = StampOf(dir / "busy.its", missing);
    ASSERT_TRUE(busy);
    // The sharing flags include delete, so nothing at the system level forbids the removal, yet
    // the file must be left while this handle is open.
    const HANDLE writer = CreateFileW((dir / "busy.its").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RemoveIfUnchanged(dir / "busy.its", *busy), RemoveResult::Failed);
    // The handle is closed only after the call, so the writer was open during RemoveIfUnchanged.
    CloseHandle(writer);
    EXPECT_TRUE(fs::exists(dir / "busy.its"));
}

} // namespace
