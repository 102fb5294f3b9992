/*
 * Converts one loose sample. Plan and Waited open the source and keep up to kSourceHeaderSize of
 * its read-ahead bytes in m_head. Write hands the open file and that head to the converter. A
 * cut-short note about the written sample is kept for Notes.
 */
#include "SampleWork.h"

#include "Container.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace batch {

ConvertStatus SampleWork::Foresee(std::vector<fs::path>& targets) {
    // There is always exactly one target: the entry's proposed one.
    targets.resize(1);
    targets.front() = m_target; // in the room the last entry's target left
    return ConvertStatus::Ok;
}

ConvertStatus SampleWork::Plan(std::vector<fs::path>& targets) {
    Open();
    // The qualified call keeps a subclass's Foresee out of this plan.
    return SampleWork::Foresee(targets);
}

void SampleWork::Waited() {
    Open();
}

ConvertStatus SampleWork::Write(std::size_t, const fs::path& target,
                                const ConvertOptions& options) {
    m_note.clear();
    const ConvertStatus status = m_converter.Convert(m_source, m_file, Head(), target, options);
    if (status == ConvertStatus::Ok) {
        const SampleInfo& written = m_converter.LastWritten();
        // The note compares the frames written with the frames the header claimed.
        m_note = CutShortNote(written.frames, written.claimedFrames);
    }
    return status;
}

std::vector<std::string> SampleWork::Notes() const {
    return m_note.empty() ? std::vector<std::string>{} : std::vector<std::string>{m_note};
}

std::optional<std::uint64_t> SampleWork::SourceBytes() const {
    // No bytes read means the open or read-ahead failed, so the size stays unknown.
    if (m_headBytes == 0)
        return std::nullopt;
    return m_file.OpenedAs().size;
}

bool SampleWork::Open() {
    // Reset first, so a failed open leaves no head from an earlier one.
    m_headBytes = 0;
    m_headIsContainer = false;
    m_file = File::OpenForReading(m_source);
    if (!m_file.IsOpen())
        return false;
    const auto got = m_converter.ReadAhead(m_file);
    if (!got) {
        m_file.Close();
        return false;
    }
    // The head is capped at the array's size, but container detection still sees every byte that
    // was read.
    m_headBytes = std::min(got->size(), m_head.size());
    std::copy_n(got->begin(), m_headBytes, m_head.begin());
    // What was read ahead: the whole of a small file, enough of a large one
    // for any container's magic.
    m_headIsContainer = DetectContainer(*got, m_file.OpenedAs().size).has_value();
    return true;
}

} // namespace batch
