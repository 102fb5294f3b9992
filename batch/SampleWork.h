#pragma once

#include "BatchEngine.h"
#include "FileIo.h"
#include "SampleInfo.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace batch {

// A loose sample file: one WAVE file. The source is opened once, at the
// entry's turn, and all of a small one is read there with its header
// (SampleConverter::ReadAhead); the conversion takes its data from what was
// read.
class SampleWork : public EntryWork {
public:
    // `source` and `target` outlive the work (see EntryWorkFactory).
    SampleWork(const std::filesystem::path& source, const std::filesystem::path& target,
               SampleConverter& converter)
        : m_source(source), m_target(target), m_converter(converter) {}

    ConvertStatus Foresee(std::vector<std::filesystem::path>& targets) override;
    ConvertStatus Plan(std::vector<std::filesystem::path>& targets) override;
    // A source held open while the user answered is opened and read afresh.
    void Waited() override;
    ConvertStatus Write(std::size_t index, const std::filesystem::path& target,
                        const ConvertOptions& options) override;
    std::optional<std::uint64_t> SourceBytes() const override;
    std::vector<std::string> Notes() const override;

protected:
    // Opens the source and reads its first bytes; false when it cannot be
    // opened or read, which leaves it closed to fail as a sample would.
    bool Open();
    void Close() { m_file.Close(); }
    // The first bytes read (the header, or all of a shorter file).
    std::span<const std::uint8_t> Head() const { return std::span(m_head.data(), m_headBytes); }
    // Whether the bytes read at Open say container (DetectContainer).
    bool HeadIsContainer() const { return m_headIsContainer; }

    const std::filesystem::path& Source() const { return m_source; }
    const std::filesystem::path& Target() const { return m_target; }
    SampleConverter& Converter() const { return m_converter; }

private:
    const std::filesystem::path& m_source;
    const std::filesystem::path& m_target;
    SampleConverter& m_converter;
    File m_file;
    std::array<std::uint8_t, kSourceHeaderSize> m_head{};
    std::size_t m_headBytes = 0;
    bool m_headIsContainer = false;
    std::string m_note; // on the file written
};

} // namespace batch
