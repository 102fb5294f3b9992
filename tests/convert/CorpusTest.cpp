// Real sample files cut from freely licensed modules, each with the WAVE file
// it must give: compressed, stereo, unsigned and 16-bit Scream Tracker data
// included. A file the converter cannot decode fails here.

#include "Corpus.h"
#include "ConvertSample.h"
#include "RunProgram.h"
#include "Sha256.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

std::string Sha256Of(const Bytes& bytes) {
    return Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Checks one written WAVE file against its manifest row; on a wrong digest,
// names the first sample that differs from the expected PCM.
void CheckAgainstRow(const Bytes& out, const corpus::Row& row) {
    const auto wave = ParseWave(out);
    ASSERT_TRUE(wave) << "not a WAVE file";
    EXPECT_EQ(wave->riffSize, out.size() - 8);
    EXPECT_EQ(wave->dataOffset, 44u);
    EXPECT_EQ(wave->dataOffset + wave->dataSize, out.size());
    EXPECT_EQ(std::to_string(wave->channels), row.at("channels"));
    EXPECT_EQ(std::to_string(wave->sampleRate), row.at("wav_rate"));
    EXPECT_EQ(std::to_string(wave->dataSize / wave->blockAlign), row.at("pcm_frames"));
    if (Sha256Of(out) == row.at("wav_sha256"))
        return;
    const auto pcm = ReadFile(corpus::Dir() / row.at("pcm_file"));
    ASSERT_TRUE(pcm) << "expected PCM missing";
    const auto diff = std::mismatch(wave->data.begin(), wave->data.end(), pcm->begin(), pcm->end());
    ADD_FAILURE() << "digest differs; first different byte of the data at "
                  << (diff.first - wave->data.begin()) << " of " << wave->data.size();
}

TEST(Corpus, EveryFileMatchesItsExpectedWave) {
    ORVIK_NEED_CORPUS();
    TempDir dir;
    const auto rows = corpus::Manifest();
    ASSERT_FALSE(rows.empty()) << "the manifest lists no file";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at("file"));
        const fs::path target = dir / "out.wav";
        ASSERT_TRUE(ConvertSample(corpus::Dir() / row.at("file"), target, {.overwrite = true}))
            << LastError;
        CheckAgainstRow(*ReadFile(target), row);
    }
}

// The same files through the command-line converter, as a user runs it on a
// folder.
TEST(Corpus, CommandLineConvertsTheFolder) {
    ORVIK_NEED_CORPUS();
    TempDir dir, in, scratch;
    const auto rows = corpus::Manifest();
    // The loose files alone: the corpus folder also holds the modules.
    for (const auto& row : rows)
        fs::copy_file(corpus::Dir() / row.at("file"), in / row.at("file"));
    const auto run = runprogram::Run({ORVIK_CONVERT_EXE, "-q", "-r", "-o",
                                      runprogram::Arg(dir.path()), runprogram::Arg(in.path())},
                                     scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(dir.Names().size(), rows.size()) << "one WAVE file per sample, nothing else";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at("file"));
        const auto out = ReadFile(dir / fs::path(row.at("file")).replace_extension(".wav"));
        ASSERT_TRUE(out) << "no WAVE file written";
        CheckAgainstRow(*out, row);
    }
}

TEST(Corpus, Sha256OfKnownText) {
    // Guards the digest used above: the FIPS 180-4 example "abc".
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
