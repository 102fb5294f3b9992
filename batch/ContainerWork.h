#pragma once

#include "BatchEngine.h"

namespace batch {

// The work for any entry: a module or an instrument (recognised by its
// content) becomes one WAVE file per sample with data, in a folder named
// after it beside the proposed target; anything else is a loose sample.
std::unique_ptr<EntryWork> MakeWorkForSource(const std::filesystem::path& source,
                                             const std::filesystem::path& target,
                                             SampleConverter& converter);

// Whether `source` is a container, by its content.
bool IsContainerFile(const std::filesystem::path& source);

} // namespace batch
