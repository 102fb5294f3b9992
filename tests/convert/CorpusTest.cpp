// Real sample files cut from freely licensed modules, each with the WAVE file
// it must give.

#include "Corpus.h"
#include "ConvertSample.h"
#include "Sha256.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

TEST(Corpus, PlainPcmFilesMatchTheirExpectedWave) {
    ORVIK_NEED_CORPUS();
    TempDir dir;
    int checked = 0;
    for (const auto& row : corpus::Manifest()) {
        if (row.at("plain_pcm") != "1")
            continue;
        SCOPED_TRACE(row.at("file"));
        const fs::path target = dir / "out.wav";
        ASSERT_TRUE(ConvertSample(corpus::Dir() / row.at("file"), target)) << LastError;
        const Bytes out = *ReadFile(target);
        const auto wave = ParseWave(out);
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->riffSize, out.size() - 8);
        EXPECT_EQ(std::to_string(wave->sampleRate), row.at("wav_rate"));
        EXPECT_EQ(
            Sha256Hex(std::string_view(reinterpret_cast<const char*>(out.data()), out.size())),
            row.at("wav_sha256"));
        ++checked;
    }
    EXPECT_GT(checked, 0) << "the manifest lists no plain PCM file";
}

TEST(Corpus, Sha256OfKnownText) {
    // Guards the digest used above: the FIPS 180-4 example "abc".
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
