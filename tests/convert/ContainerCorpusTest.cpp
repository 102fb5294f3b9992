// Every sample of the corpus modules, ripped whole: the audio equals the
// expected PCM where the corpus lists the sample, and libsndfile reads every
// written file back with the frames, rate and channels the module gives.

#include "Container.h"
#include "ContainerConvert.h"
#include "Corpus.h"
#include "SampleFileName.h"
#include "Sha256.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#ifdef ORVIK_HAVE_SNDFILE
#include <sndfile.h>
#endif

using namespace testfiles;

namespace {

struct Expected {
    std::uint32_t channels, frames, rate;
    std::string pcmSha256;
};

// FOLDER/manifest.tsv: module -> sample number -> expected audio.
std::map<std::string, std::map<std::uint32_t, Expected>> ModuleManifest(const std::string& folder) {
    std::map<std::string, std::map<std::uint32_t, Expected>> modules;
    std::ifstream f(corpus::Dir() / folder / "manifest.tsv");
    std::string line;
    std::getline(f, line); // column names
    while (std::getline(f, line)) {
        std::istringstream row(line);
        std::string module;
        std::uint32_t sample, channels, frames, bits, rate;
        std::string sha;
        if (row >> module >> sample >> channels >> frames >> bits >> rate >> sha)
            modules[module][sample] = {channels, frames, rate, sha};
    }
    return modules;
}

#ifdef ORVIK_HAVE_SNDFILE
struct ReadBack {
    int channels = 0, rate = 0;
    sf_count_t frames = 0;
    std::string pcmSha256;
};

std::optional<ReadBack> ReadWithLibsndfile(const fs::path& path) {
    SF_INFO format{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &format),
                                                     sf_close);
    if (!file)
        return std::nullopt;
    std::vector<short> pcm(static_cast<std::size_t>(format.frames * format.channels));
    if (sf_readf_short(file.get(), pcm.data(), format.frames) != format.frames)
        return std::nullopt;
    // Little-endian bytes, as the manifest's digests are taken.
    std::string bytes;
    for (const short v : pcm) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    return ReadBack{format.channels, format.samplerate, format.frames, Sha256Hex(bytes)};
}

// A sample a corpus module cannot give, and why.
struct KnownFailure {
    std::string module;
    std::uint32_t number;
    ConvertStatus status;
};

// Rips every file of the corpus folder `folder` whose extension is among
// `extensions`: each sample the manifest lists is exact, nothing else is
// written, and only the `known` failures occur.
void CheckCorpusFolder(const std::string& folder, const std::set<std::string>& extensions,
                       const std::vector<KnownFailure>& known) {
    const auto manifest = ModuleManifest(folder);
    ASSERT_FALSE(manifest.empty()) << folder << "/manifest.tsv lists nothing";
    std::size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(corpus::Dir() / folder)) {
        const std::string name = entry.path().filename().string();
        if (!extensions.count(entry.path().extension().string()))
            continue;
        SCOPED_TRACE(name);
        TempDir dir;
        SampleConverter converter;
        const fs::path out = dir / ContainerFolderName(entry.path());
        const ContainerResult result = ConvertContainer(converter, entry.path(), out, {});
        ASSERT_EQ(result.status, ConvertStatus::Ok);
        std::vector<std::pair<std::uint32_t, ConvertStatus>> failures, expectedFailures;
        for (const auto& f : result.failures)
            failures.emplace_back(f.number, f.status);
        for (const auto& k : known)
            if (k.module == name)
                expectedFailures.emplace_back(k.number, k.status);
        EXPECT_EQ(failures, expectedFailures);
        EXPECT_EQ(result.missing, 0u);

        Container container;
        ASSERT_EQ(Container::Open(entry.path(), container), ConvertStatus::Ok);
        const auto& expected =
            manifest.count(name) ? manifest.at(name) : std::map<std::uint32_t, Expected>{};
        std::set<std::string> files;
        for (std::uint32_t n = 1; n <= container.Count(); ++n) {
            const ContainerSample sample = container.Sample(n);
            if (sample.kind != ContainerSample::Kind::Audio)
                continue;
            SCOPED_TRACE("sample " + std::to_string(n));
            const fs::path file = SampleTarget(out, sample, container.Count());
            files.insert(file.filename().string());
            const auto back = ReadWithLibsndfile(file);
            ASSERT_TRUE(back) << file << " unreadable: " << sf_strerror(nullptr);
            EXPECT_EQ(back->channels, static_cast<int>(sample.info.channels));
            EXPECT_EQ(back->rate, static_cast<int>(sample.info.rate));
            EXPECT_EQ(back->frames, static_cast<sf_count_t>(sample.info.frames));
            if (const auto it = expected.find(n); it != expected.end()) {
                EXPECT_EQ(back->channels, static_cast<int>(it->second.channels));
                EXPECT_EQ(back->rate, static_cast<int>(it->second.rate));
                EXPECT_EQ(back->frames, static_cast<sf_count_t>(it->second.frames));
                EXPECT_EQ(back->pcmSha256, it->second.pcmSha256);
                ++checked;
            }
        }
        // Every listed sample was among those written, and nothing else is
        // in the folder.
        for (const auto& [n, e] : expected)
            EXPECT_EQ(container.Sample(n).kind, ContainerSample::Kind::Audio) << "sample " << n;
        EXPECT_EQ(result.written, files.size());
        std::set<std::string> present;
        if (fs::exists(out))
            for (const auto& e : fs::directory_iterator(out))
                present.insert(e.path().filename().string());
        EXPECT_EQ(present, files);
    }
    std::size_t listed = 0;
    for (const auto& [module, samples] : manifest)
        listed += samples.size();
    EXPECT_EQ(checked, listed) << "a listed module or sample was not found";
}

TEST(ContainerCorpus, EveryModuleSampleIsExact) {
    ORVIK_NEED_CORPUS();
    CheckCorpusFolder("modules", {".it", ".s3m"}, {});
}

// XM and MOD modules and XI instruments. One test module's second sample
// claims 131,070 bytes where the file ends: it has nothing to give.
TEST(ContainerCorpus, EveryXmModXiSampleIsExact) {
    ORVIK_NEED_CORPUS();
    CheckCorpusFolder("modules-xm", {".xm", ".mod", ".MOD", ".xi"},
                      {{"libxmp__play_mod_bad_invloop.mod", 2, ConvertStatus::SampleOutsideFile}});
}
#elif defined(_WIN32)
TEST(ContainerCorpus, EveryModuleSampleIsExact) {
    GTEST_SKIP() << "libsndfile is not built for Windows; make test-windows compares these "
                    "files with the Linux build's byte for byte instead";
}
#else
TEST(ContainerCorpus, EveryModuleSampleIsExact) {
    FAIL() << "libsndfile was not found when the tests were configured (scripts/install-deps "
              "installs libsndfile1-dev)";
}
#endif

} // namespace
