// The compact entry list gives back every path exactly as it was given.

#include "EntryList.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;
using batch::EntryList;

// A path's native spelling, in the platform's own characters.
EntryList::Native N(const std::string& text) {
    // Comparing native spellings checks that nothing is normalised on the way back: "a//b.its"
    // keeps its double slash and "link/../b.its" keeps its "..".
    return fs::path(text).native();
}

TEST(EntryList, SourcesAndTargetsComeBackAsGiven) {
    const struct {
        std::string source;
        std::string target; // given; empty proposes the default
        std::string expected;
    } cases[] = {
        {"kick.its", "", "kick.wav"},
        {"lib/kick.st3", "", "lib/kick.wav"},
        {"/abs/lib/Kick.ITS", "", "/abs/lib/Kick.ITS.wav"},
        {"/b.its", "", "/b.wav"},
        {"link/../b.its", "", "link/../b.wav"},
        {"a//b.its", "", "a//b.wav"},
        {"lib/\xff\xfe.its", "", "lib/\xff\xfe.wav"}, // no UTF-8
        {"dir/", "", "dir/.wav"},                     // no name at all
        {"lib/song.it", "out/x/song.it.wav", "out/x/song.it.wav"},
        {"lib/a.its", "elsewhere.wav", "elsewhere.wav"},
        {"lib/a.its", "out/", "out/"},
    };
    // From the expected column, an empty target becomes the source with ".wav": lowercase ".its"
    // and ".st3" are replaced, while "Kick.ITS" gains ".wav" after its extension, and "dir/" gives
    // "dir/.wav". A given target is kept unchanged, even a bare folder such as "out/".
    EntryList list;
    for (const auto& c : cases)
        list.Add(fs::path(c.source), fs::path(c.target));
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of cases.
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(cases[i].source);
        EXPECT_EQ(list.Source(i).native(), N(cases[i].source));
        EXPECT_EQ(list.Target(i).native(), N(cases[i].expected));
        // A freshly added entry is Pending and has no refusal.
        EXPECT_EQ(list.Status(i), batch::EntryStatus::Pending);
        EXPECT_EQ(list.Refusal(i), nullptr);
    }
}

TEST(EntryList, FoldersAreStoredOnceAndTargetsFollowTheirFolder) {
    EntryList list;
    // Folder returns an id for a folder's text; the same text gives back the same id, as the next
    // check shows.
    const auto lib = list.Folder(N("lib/deep/"));
    const auto out = list.Folder(N("OUT/deep/"));
    EXPECT_EQ(list.Folder(N("lib/deep/")), lib);
    EXPECT_NE(lib, out);
    list.Add(lib, N("a.its"), out);
    list.Add(lib, N("b.st3"));
    // A whole path is split into its folder and name, and "lib/deep/" is matched to the existing
    // id, which is why FolderCount stays 2.
    list.Add(fs::path("lib/deep/c.its"));
    EXPECT_EQ(list.FolderCount(), 2u);
    EXPECT_EQ(list.Source(0).native(), N("lib/deep/a.its"));
    EXPECT_EQ(list.Target(0).native(), N("OUT/deep/a.wav"));
    EXPECT_EQ(list.TargetFolder(0), out);
    EXPECT_EQ(list.TargetFileName(0), N("a.wav"));
    EXPECT_EQ(list.Target(1).native(), N("lib/deep/b.wav"));
    // With no target folder given, the entry records kNoFolder and its target is put next to its
    // source.
    EXPECT_EQ(list.TargetFolder(1), EntryList::kNoFolder);
    EXPECT_EQ(list.SourceFolder(2), lib);
    EXPECT_EQ(list.SourceName(2), N("c.its"));
}

TEST(EntryList, RefusalsAndStatusesStayWithTheirEntry) {
    EntryList list;
    for (const char* name : {"a.its", "b.its", "c.its"})
        list.Add(fs::path(name));
    // Refuse stores only the message; entry 1 stays Pending until a run.
    list.Refuse(1, "Not a file - b.its");
    list.SetStatus(2, batch::EntryStatus::Converted);
    EXPECT_EQ(list.Refusal(0), nullptr);
    ASSERT_NE(list.Refusal(1), nullptr);
    EXPECT_EQ(*list.Refusal(1), "Not a file - b.its");
    EXPECT_EQ(list.Status(1), batch::EntryStatus::Pending);
    EXPECT_EQ(list.Status(2), batch::EntryStatus::Converted);
}

TEST(EntryList, ARunKeepsStatusesInTheListAndTellsTheRest) {
    testfiles::TempDir dir;
    const fs::path a = dir.path() / "a.its", b = dir.path() / "b.its";
    testfiles::WriteFile(a, testfiles::ItsFile(0x01, 0x01, 8363, testfiles::Ramp(64)));
    testfiles::WriteFile(b, testfiles::ItsFile(0x01, 0x01, 8363, testfiles::Ramp(64)));
    EntryList list;
    list.Add(a, dir.path() / "out.wav");
    list.Add(b);
    list.Refuse(1, "Refused - b.its");
    std::vector<std::string> told;
    batch::BatchEvents events;
    events.finished = [&](std::size_t index, const batch::Entry& entry) {
        told.push_back(std::to_string(index) + " " + entry.message);
    };
    // No questions object is passed, and existing targets are set to Skip.
    const batch::BatchResult result =
        batch::RunBatch(list, nullptr, {.existing = batch::ExistingTargets::Skip}, events);
    EXPECT_EQ(result.converted, 1u);
    EXPECT_EQ(list.Status(0), batch::EntryStatus::Converted);
    // A refused entry fails without writing its default target, and its refusal text is what the
    // finished event reports; the converted entry reports an empty message.
    EXPECT_EQ(list.Status(1), batch::EntryStatus::Failed);
    EXPECT_TRUE(fs::exists(dir.path() / "out.wav"));
    EXPECT_FALSE(fs::exists(dir.path() / "b.wav"));
    EXPECT_EQ(told, (std::vector<std::string>{"0 ", "1 Refused - b.its"}));
}

} // namespace
