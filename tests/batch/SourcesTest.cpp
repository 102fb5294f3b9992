// Which files a folder gives, what a command line's paths become, and how
// targets are compared and grouped.

#include "BatchTestSupport.h"

#include "FileIo.h"
#include "Sources.h"
#include "TargetKeys.h"

#include <cctype>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace batchtest {
namespace {

using batch::FoundFile;

// Runs the rest of a test in `folder`, and goes back when it ends.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(m_saved); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path m_saved = fs::current_path();
};

TEST(IsSampleFileName, SampleExtensionsInAnyCase) {
    const struct {
        std::string name;
        bool sample;
    } cases[] = {
        {"kick.its", true},
        {"KICK.ITS", true},
        {"a.b.St3", true},
        {"snare.s3i", true},
        {".its", true},     // a name that is only the extension
        {"\xff.its", true}, // bytes that are no UTF-8
        {"kick.wav", false},
        {"its", false},
        {"kick.its.bak", false},
        {"kickits", false},
        {"", false},
        // Modules and instruments
        {"song.it", true},
        {"SONG.S3M", true},
        {"piano.Iti", true},
        {"song.xm", true},
        {"SONG.MOD", true},
        {"lead.Xi", true},
        {"mod.intro", true}, // the Amiga's prefix
        {"MOD.Intro", true},
        {"mod.", false},
        {"amod.intro", false},
        {"song.xmx", false},
        {"song.itx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batch::IsSampleFileName(c.name), c.sample);
    }
}

std::vector<std::string> Relative(const std::vector<FoundFile>& found, const fs::path& root) {
    std::vector<std::string> names;
    for (const FoundFile& f : found)
        names.push_back(f.path.lexically_relative(root).string() +
                        (f.failure.empty() ? "" : " : " + f.failure));
    return names;
}

TEST(SampleFilesBelow, SortedSubfoldersIncludedLinksToFoldersNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links to folders need rights a test run does not have on Windows";
#endif
    TempDir dir;
    const fs::path lib = dir / "lib";
    fs::create_directories(lib / "b" / "deep");
    fs::create_directories(dir / "elsewhere");
    for (const char* name :
         {"z.its", "a.ST3", "b/deep/c.s3i", "b/x.wav", "b/.its", "elsewhere/far.its"})
        testfiles::WriteFile((std::string(name).starts_with("elsewhere") ? dir.path() : lib) / name,
                             {1});
    fs::create_directory_symlink(dir / "elsewhere", lib / "link");
    fs::create_directory_symlink(lib, lib / "b" / "loop");
    fs::create_symlink(dir / "elsewhere" / "far.its", lib / "linked.its");
    fs::create_directory(lib / "folder.its"); // a folder with a sample's name is no file

    EXPECT_EQ(Relative(batch::SampleFilesBelow(lib), lib),
              (std::vector<std::string>{"a.ST3", "b/.its", "b/deep/c.s3i", "linked.its", "z.its"}));
}

#ifndef _WIN32
// Names are the file system's bytes: a name that is no UTF-8 is found, and
// stays apart from the name its display form would give.
TEST(SampleFilesBelow, NamesThatAreNoUtf8AreKeptAsBytes) {
    TempDir dir;
    testfiles::WriteFile(dir / "\xff.its", {1});
    testfiles::WriteFile(dir / "\xef\xbf\xbd.its", {2});
    const auto found = batch::SampleFilesBelow(dir.path());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, dir / "\xef\xbf\xbd.its");
    EXPECT_EQ(found[1].path, dir / "\xff.its");
    EXPECT_EQ(testfiles::ReadFile(found[1].path), Bytes{1});
}

// A folder that cannot be read is a failure in its place, never left out.
// Root reads every folder, so the walk runs as nobody in a child process.
TEST(SampleFilesBelow, AnUnreadableFolderIsAFailure) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace); // nobody may enter
    const fs::path lib = dir / "lib";
    fs::create_directories(lib / "locked");
    fs::create_directories(lib / "open");
    testfiles::WriteFile(lib / "locked" / "hidden.its", {1});
    testfiles::WriteFile(lib / "open" / "seen.its", {1});
    testfiles::WriteFile(lib / "top.its", {1});
    fs::permissions(lib / "locked", fs::perms::none, fs::perm_options::replace);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string text;
        for (const std::string& line : Relative(batch::SampleFilesBelow(lib), lib))
            text += line + "\n";
        const bool written =
            write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 4);
    }
    close(pipeEnds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, "locked : Error reading folder\nopen/seen.its\ntop.its\n");
}
#endif

#ifndef _WIN32
// The walk lists each folder once and gives its files as it goes; the order
// is that of the paths compared component by component, as a sort of every
// path would give: a folder's files in its name's place, before a sibling
// its name is the start of ("a/" before "a-b/" and "a.its"), bytes as
// unsigned units.
TEST(SampleFilesBelow, TheWalkKeepsTheOrderOfThePaths) {
    TempDir dir;
    const fs::path lib = dir / "lib";
    const std::vector<std::string> files = {
        "a.its",      "a/x.its",        "a/b/y.its", "a-b/z.its",      "a0.its",
        "A.its",      "a b.its",        "\xff.its",  "\xc3\xa9.its",   "\x7f.its",
        "a/\xff.its", "a.its.d/in.its", "a/b.its",   "a-b/a/deep.its", "b/.its",
        "~.its",      "a/b/c/d/e.its",  "a-b.its",   "ab/c.its",       "a/b-c.its",
    };
    for (const std::string& name : files) {
        fs::create_directories((lib / name).parent_path());
        testfiles::WriteFile(lib / name, {1});
    }
    fs::create_directories(lib / "empty");
    // A source left under its hidden removing name takes its own name's
    // place among the failures' and files' paths.
    const fs::path hidden = RemovingName(lib / "a" / "kick.its");
    testfiles::WriteFile(hidden, {1});

    const auto found = batch::SampleFilesBelow(lib);
    std::vector<fs::path> paths;
    for (const FoundFile& f : found)
        paths.push_back(f.path);
    std::vector<fs::path> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(paths, sorted);
    EXPECT_EQ(
        Relative(found, lib),
        (std::vector<std::string>{"A.its",
                                  "a/" + hidden.filename().string() +
                                      " : Interrupted removal: rename to \"kick.its\" to restore",
                                  "a/b/c/d/e.its",
                                  "a/b/y.its",
                                  "a/b-c.its",
                                  "a/b.its",
                                  "a/x.its",
                                  "a/\xff.its",
                                  "a b.its",
                                  "a-b/a/deep.its",
                                  "a-b/z.its",
                                  "a-b.its",
                                  "a.its",
                                  "a.its.d/in.its",
                                  "a0.its",
                                  "ab/c.its",
                                  "b/.its",
                                  "~.its",
                                  "\x7f.its",
                                  "\xc3\xa9.its",
                                  "\xff.its"}));
}
#endif

// The name a folder given on the command line has under the output folder
// when several are: never empty, "." or "..", never a path that leaves it.
TEST(OwnFolderName, EveryFolderGetsANameOfItsOwn) {
    TempDir dir;
    fs::create_directories(dir / "work" / "lib" / "deeper");
    const InFolder inWork(dir / "work");
    const struct {
        std::string given;
        std::string name;
    } cases[] = {
        {"lib", "lib"},
        {"lib/", "lib"},
        {"lib//", "lib"},
        {"./lib", "lib"},
        {"lib/deeper", "deeper"},
        {"lib/.", "lib"},
        {".", "work"},
        {"./", "work"},
        {"./lib/..", "work"},
        {"lib/deeper/..", "lib"},
        {"..", dir.path().filename().string()},
        {(dir / "work" / "lib").string(), "lib"},
#ifndef _WIN32
        {"/", "root"},
        {"//", "root"},
        {"/.", "root"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(batch::OwnFolderName(c.given), fs::path(c.name));
    }
#ifndef _WIN32
    // A link keeps its own name; ".." after it is the folder above where
    // it leads, as opening the path has it.
    fs::create_directory_symlink(dir / "work" / "lib" / "deeper", dir / "work" / "alias");
    EXPECT_EQ(batch::OwnFolderName("alias"), fs::path("alias"));
    EXPECT_EQ(batch::OwnFolderName("alias/.."), fs::path("lib"));
#endif
}

TEST(CollectEntries, FilesFoldersAndTheOutputFolder) {
    TempDir dir;
    fs::create_directories(dir / "lib" / "sub");
    testfiles::WriteFile(dir / "lib" / "sub" / "k.its", {1});
    testfiles::WriteFile(dir / "lib" / "top.st3", {1});
    testfiles::WriteFile(dir / "lib" / "notes.txt", {1});
    const fs::path lib = dir / "lib", out = dir / "out";

    const auto entries = batch::CollectEntries({dir / "loose.s3i", lib}, true, out);
    ASSERT_EQ(entries.size(), 3u);
    // A file named directly is an entry whatever its name, even if missing.
    EXPECT_EQ(entries.Source(0), dir / "loose.s3i");
    EXPECT_EQ(entries.Target(0), out / "loose.s3i.wav");
    // Below a folder, the structure is kept under the output folder.
    EXPECT_EQ(entries.Source(1), lib / "sub" / "k.its");
    EXPECT_EQ(entries.Target(1), out / "sub" / "k.wav");
    EXPECT_EQ(entries.Target(2), out / "top.wav");

    // Without an output folder the targets are left to the run (beside
    // the source); a folder without `recursive` is refused.
    const auto plain = batch::CollectEntries({lib / "top.st3", lib}, false, std::nullopt);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain.TargetFolder(0), batch::EntryList::kNoFolder);
    EXPECT_EQ(plain.Target(0), lib / "top.wav");
    EXPECT_EQ(plain.Refusal(0), nullptr);
    EXPECT_EQ(plain.Source(1), lib);
    ASSERT_NE(plain.Refusal(1), nullptr);
    EXPECT_EQ(*plain.Refusal(1), "Is a folder (use --recursive to convert its files)");
}

// Where each source's WAVE file goes under the output folder: one folder
// walked puts its files straight there, several put theirs under their own
// names; a file named directly goes straight there in every case.
TEST(CollectEntries, SeveralFoldersKeepTheirOwnNames) {
    TempDir dir;
    for (const char* name : {"one/k.its", "one/sub/s.its", "two/k.its", "x/lib/k.its",
                             "y/lib/k.its", "work/w.its", "loose.its"}) {
        fs::create_directories((dir / name).parent_path());
        testfiles::WriteFile(dir / name, {1});
    }
    const InFolder inDir(dir.path());
    const struct {
        std::string name;
        std::vector<std::string> paths;
        std::vector<std::string> entries; // "SOURCE -> TARGET"
    } cases[] = {
        {"one folder", {"one"}, {"one/k.its -> out/k.wav", "one/sub/s.its -> out/sub/s.wav"}},
        {"one folder and a file",
         {"loose.its", "one/"},
         {"loose.its -> out/loose.wav", "one/k.its -> out/k.wav",
          "one/sub/s.its -> out/sub/s.wav"}},
        {"two folders",
         {"one", "two/"},
         {"one/k.its -> out/one/k.wav", "one/sub/s.its -> out/one/sub/s.wav",
          "two/k.its -> out/two/k.wav"}},
        {"two folders and a file",
         {"two", "loose.its", "one/sub"},
         {"two/k.its -> out/two/k.wav", "loose.its -> out/loose.wav",
          "one/sub/s.its -> out/sub/s.wav"}},
        // Both are kept: the run fails the second with "Same target as".
        {"one own name twice",
         {"x/lib", "y/lib"},
         {"x/lib/k.its -> out/lib/k.wav", "y/lib/k.its -> out/lib/k.wav"}},
        {"a folder given twice is walked once",
         {"one/sub", "one/./sub/"},
         {"one/sub/s.its -> out/sub/s.wav"}},
        {"dots take the name of the folder they lead to",
         {"work/.", "one/sub/.."},
         {"work/./w.its -> out/work/w.wav", "one/sub/../k.its -> out/one/k.wav",
          "one/sub/../sub/s.its -> out/one/sub/s.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> paths(c.paths.begin(), c.paths.end());
        const auto list = batch::CollectEntries(paths, true, fs::path("out"));
        std::vector<std::string> entries;
        for (std::size_t i = 0; i < list.size(); ++i)
            entries.push_back(list.Source(i).generic_string() + " -> " +
                              list.Target(i).generic_string());
        EXPECT_EQ(entries, c.entries);
    }
    // Without an output folder every target stays beside its source.
    const auto beside = batch::CollectEntries({"one", "two"}, true, std::nullopt);
    ASSERT_EQ(beside.size(), 3u);
    EXPECT_EQ(beside.Target(2), fs::path("two") / "k.wav");
}

// One name in many folders is many sources; the same folders given again
// under other spellings add nothing.
TEST(CollectEntries, ManySourcesOfOneNameAreKeptApart) {
    TempDir dir;
    std::vector<fs::path> paths;
    for (int i = 0; i < 300; ++i) {
        const fs::path folder = dir / "lib" / std::to_string(i);
        fs::create_directories(folder);
        testfiles::WriteFile(folder / "k.its", {1});
        testfiles::WriteFile(folder / ("k" + std::to_string(i) + ".its"), {1});
        paths.push_back(folder / "k.its");
    }
    paths.push_back(dir / "lib");
    paths.push_back(dir / "lib" / ".");
    const auto list = batch::CollectEntries(paths, true, std::nullopt);
    ASSERT_EQ(list.size(), 600u);
    for (std::size_t i = 0; i < 300; ++i)
        EXPECT_EQ(list.Source(i), paths[i]);
    EXPECT_EQ(list.Source(300), dir / "lib" / "0" / "k0.its");
}

// A name is seen before only when it is the same file: same folder under
// any spelling, same name. With every hash alike each hit is decided by the
// folder and the name themselves, and nothing is dropped.
TEST(ListedSources, OnlyTheSameFileUnderAnySpellingIsSeenBefore) {
    TempDir dir;
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "other");
    const struct {
        fs::path folder;
        std::string name;
        bool seen;
    } cases[] = {
        {dir / "sub", "a.its", false},
        {dir / "sub", "b.its", false},
        {dir / "other", "a.its", false},
        {dir / "sub" / ".." / "sub", "a.its", true},
        {dir / "other" / ".", "a.its", true},
        {dir / "sub", "A.its", false},
        {dir / "sub" / ".." / "other", "b.its", false},
        {dir / "other", "b.its", true},
        {dir / "missing", "a.its", false}, // a folder that is not there yet
        {dir / "missing" / ".", "a.its", true},
    };
    const batch::ListedSources::Hash hashes[] = {
        batch::ListedSources::DefaultHash,
        [](std::uint32_t, batch::ListedSources::NativeView) -> std::uint64_t { return 7; }};
    for (const auto hash : hashes) {
        batch::EntryList list;
        batch::ListedSources listed(list, hash);
        const auto seen = [&](const fs::path& folder, const std::string& name) {
            const auto id = list.Folder((folder / fs::path()).native());
            const auto native = fs::path(name).native();
            if (listed.SeenBefore(id, native))
                return true;
            list.Add(id, native);
            return false;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE((c.folder / c.name).string());
            EXPECT_EQ(seen(c.folder, c.name), c.seen);
        }
        // Past the table's first size: every name kept, then met again.
        for (int i = 0; i < 300; ++i)
            EXPECT_FALSE(seen(dir / "sub", std::to_string(i) + ".its")) << i;
        for (int i = 0; i < 300; ++i)
            EXPECT_TRUE(seen(dir / "." / "sub", std::to_string(i) + ".its")) << i;
        EXPECT_EQ(list.size(), 306u);
    }
}

TEST(TargetKeys, SpellingsOfOneFileMeetAndCaseFollowsTheFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links to folders need rights a test run does not have on Windows";
#endif
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "alias");
    const fs::path current = fs::current_path();
    fs::current_path(dir.path());

    batch::TargetKeys exact([](const fs::path&) { return false; });
    EXPECT_EQ(exact("real/a.wav"), exact(dir / "real" / "a.wav"));
    EXPECT_EQ(exact("./real/../real/a.wav"), exact("real/a.wav"));
    EXPECT_EQ(exact("alias/a.wav"), exact("real/a.wav")) << "a link to the folder";
    // ".." after a link is the folder above the link's target, as opening
    // the path has it, not the folder holding the link.
    fs::create_directories(dir / "real" / "deeper");
    fs::create_directory_symlink(dir / "real" / "deeper", dir / "down");
    EXPECT_EQ(exact("down/../a.wav"), exact("real/a.wav"));
    EXPECT_NE(exact("down/../a.wav"), exact("a.wav"));
    EXPECT_EQ(exact("down/../deeper/../a.wav"), exact("real/a.wav"));
    EXPECT_NE(exact("real/A.wav"), exact("real/a.wav"));
    EXPECT_NE(exact("real/a.wav"), exact("real/b.wav"));

    batch::TargetKeys folded([](const fs::path&) { return true; });
    EXPECT_EQ(folded("real/KICK.WAV"), folded("Real/kick.wav"));
    EXPECT_EQ(folded("alias/Kick.wav"), folded("real/kick.WAV"));
    fs::current_path(current);
}

#ifndef _WIN32
// A run keys a listed path by its folder, worked out once, and its name: that
// must give what the whole path gives, however the folder is spelled.
TEST(TargetKeys, AFoldersKeyAndItsNameAreThePathsKey) {
    TempDir dir;
    fs::create_directories(dir / "real" / "deeper");
    fs::create_directory_symlink(dir / "real" / "deeper", dir / "down");
    const fs::path current = fs::current_path();
    fs::current_path(dir.path());
    const std::string root = dir.path().native() + "/";
    const std::string folders[] = {"",        "real/",        "./real/",    "real//",
                                   "real/./", "down/../",     "down/..//",  "down/../deeper/",
                                   root,      root + "real/", "missing/x/", "../"};
    for (const bool ignoreCase : {false, true}) {
        batch::TargetKeys keys([&](const fs::path&) { return ignoreCase; });
        for (const std::string& folder : folders) {
            SCOPED_TRACE(folder);
            const batch::TargetKeys::FolderId id = keys.FolderOf(folder);
            for (const std::string name : {"a.wav", "Kick 01.WAV", "x"}) {
                const auto located = keys.Locate(folder + name);
                EXPECT_EQ(located.folder, id) << name;
                EXPECT_EQ(located.name, name);
                std::string folded = name;
                if (ignoreCase)
                    for (char& c : folded)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_EQ(keys(fs::path(folder + name)), keys.FolderKey(id) + folded);
                EXPECT_EQ(keys.SameName(id, name, folded), ignoreCase || name == folded);
            }
        }
        EXPECT_EQ(keys.FolderOf("real/"), keys.FolderOf(root + "down/../"));
        EXPECT_NE(keys.FolderOf("real/"), keys.FolderOf("real/deeper/"));
    }
    fs::current_path(current);

    const struct {
        std::string name;
        bool plain;
    } names[] = {{"a.its", true}, {"...", true}, {".a", true},  {"", false},
                 {".", false},    {"..", false}, {"a/b", false}};
    for (const auto& n : names)
        EXPECT_EQ(batch::TargetKeys::IsPlainName(n.name), n.plain) << n.name;
}

// Where a folder's other spelling names no file, case counts; the probe
// climbs to a folder whose name has letters when the folder has none.
TEST(TargetKeys, TheFileSystemsRuleIsLookedUp) {
    TempDir dir;
    fs::create_directories(dir / "Mixed" / "123");
    EXPECT_FALSE(batch::FolderIgnoresCase(dir / "Mixed"));
    EXPECT_FALSE(batch::FolderIgnoresCase(dir / "Mixed" / "123"));
    // A folder not made yet (an output folder) is judged by what exists above.
    EXPECT_FALSE(batch::FolderIgnoresCase(dir / "Mixed" / "new" / "deeper"));
    // A folder without names to look up is asked with a file made for the
    // question, which does not stay.
    fs::create_directories(dir / "empty");
    EXPECT_FALSE(batch::FolderIgnoresCase(dir / "empty"));
    EXPECT_TRUE(fs::is_empty(dir / "empty"));
}

// One file named twice (a link and ".." in its folder, a folder given twice)
// is one entry.
TEST(CollectEntries, OneSourceNamedTwiceIsOneEntry) {
    TempDir dir;
    fs::create_directories(dir / "sub" / "deeper");
    fs::create_directory_symlink(dir / "sub" / "deeper", dir / "link");
    testfiles::WriteFile(dir / "sub" / "b.its", SourceBytes(Source::Its8));
    testfiles::WriteFile(dir / "sub" / "c.its", SourceBytes(Source::Its8));
    const auto entries = batch::CollectEntries(
        {dir / "link" / ".." / "b.its", dir / "sub" / "b.its", dir / "sub", dir / "sub" / "."},
        true, std::nullopt);
    std::vector<fs::path> sources;
    for (std::size_t i = 0; i < entries.size(); ++i)
        sources.push_back(entries.Source(i));
    EXPECT_EQ(sources,
              (std::vector<fs::path>{dir / "link" / ".." / "b.its", dir / "sub" / "c.its"}));
}
#endif

TEST(ChainByPaths, JoinsItemsThatShareAPathAlsoThroughOneInBetween) {
    using Chains = std::vector<std::vector<std::size_t>>;
    const std::vector<std::vector<std::string>> paths = {
        {"p.its", "p.wav"},     // 0
        {"q.its", "q.wav"},     // 1
        {"p.st3", "p.wav"},     // 2: same target as 0
        {"p.wav", "p.wav.wav"}, // 3: reads what 0 writes
        {"r.its", "r.wav"},     // 4
        {"q.its", "else.wav"},  // 5: same source as 1
        {"s.its", "r.wav"},     // 6: joins 4 ...
        {"s.its", "t.wav"},     // 7: ... and 7 through 6
        {"lib"},                // 8: a source only
    };
    std::vector<std::vector<batch::TargetKeys::Key>> keys;
    for (const auto& item : paths) {
        keys.emplace_back();
        for (const std::string& p : item)
            keys.back().push_back(fs::path(p).native());
    }
    EXPECT_EQ(batch::ChainByPaths(keys), (Chains{{0, 2, 3}, {1, 5}, {4, 6, 7}, {8}}));
}

} // namespace
} // namespace batchtest
