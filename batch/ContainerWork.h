#pragma once

#include "BatchEngine.h"

namespace batch {

// The work for any entry: a module or an instrument (recognised by its
// content) becomes one WAVE file per sample with data, in a folder named
// after it beside the proposed target; anything else is a loose sample.
std::unique_ptr<EntryWork> MakeWorkForSource(const std::filesystem::path& source,
                                             const std::filesystem::path& target,
                                             SampleConverter& converter);

// The same, and with `instruments` also the SFZ file of each instrument of a
// module or instrument file that plays a sample, in the same folder, after
// the WAVE files.
EntryWorkFactory WorkForSources(bool instruments);

// Whether `source` is a container, by its content.
bool IsContainerFile(const std::filesystem::path& source);

} // namespace batch
