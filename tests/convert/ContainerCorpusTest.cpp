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

// modules/manifest.tsv: module -> sample number -> expected audio.
std::map<std::string, std::map<std::uint32_t, Expected>> ModuleManifest() {
    std::map<std::string, std::map<std::uint32_t, Expected>> modules;
    std::ifstream f(corpus::Dir() / "modules" / "manifest.tsv");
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

TEST(ContainerCorpus, EveryModuleSampleIsExact) {
    ORVIK_NEED_CORPUS();
    const auto manifest = ModuleManifest();
    ASSERT_FALSE(manifest.empty()) << "modules/manifest.tsv lists nothing";
    std::size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(corpus::Dir() / "modules")) {
        const std::string name = entry.path().filename().string();
        const auto ext = entry.path().extension();
        if (ext != ".it" && ext != ".s3m")
            continue;
        SCOPED_TRACE(name);
        TempDir dir;
        SampleConverter converter;
        const fs::path folder = dir / ContainerFolderName(entry.path());
        const ContainerResult result = ConvertContainer(converter, entry.path(), folder, {});
        ASSERT_EQ(result.status, ConvertStatus::Ok);
        EXPECT_TRUE(result.failures.empty()) << "sample " << result.failures[0].number << ": "
                                             << StatusMessage(result.failures[0].status);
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
            const fs::path file = SampleTarget(folder, sample, container.Count());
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
        for (const auto& e : fs::directory_iterator(folder))
            present.insert(e.path().filename().string());
        EXPECT_EQ(present, files);
    }
    std::size_t listed = 0;
    for (const auto& [module, samples] : manifest)
        listed += samples.size();
    EXPECT_EQ(checked, listed) << "a listed module or sample was not found";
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
