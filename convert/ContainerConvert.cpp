/*
 * Unpacks a container into one WAVE file per audio slot. Slots are walked from 1 to Count, and
 * empty, AdLib, bad and skipped slots are tallied. Each audio sample is charged against a
 * DecodeBudget before it goes to the converter. The folder is created only when a file is first
 * written, and the source is removed only after a complete run.
 */
#include "ContainerConvert.h"

#include "Container.h"
#include "SampleFileName.h"

#include <string>

namespace fs = std::filesystem;

fs::path SampleTarget(const fs::path& folder, const ContainerSample& sample, std::uint32_t slots) {
    const std::string name = SampleFileName(
        sample.number, slots, std::span(sample.info.name.data(), sample.info.nameLength));
    // Building the path from a u8string makes the name bytes count as UTF-8 rather than the native
    // narrow encoding.
    return folder / fs::path(std::u8string(name.begin(), name.end()));
}

ContainerResult ConvertContainer(SampleConverter& converter, const fs::path& source,
                                 const fs::path& folder, const ConvertOptions& options,
                                 const ContainerSampleHook& beforeEach) {
    ContainerResult result;
    Container container;
    result.status = Container::Open(source, container);
    if (result.status != ConvertStatus::Ok)
        return result;
    // Slots beyond those the file holds are reported once as a range, not as one failure each.
    if (container.Claimed() > container.Count()) {
        result.firstMissing = container.Count() + 1;
        result.missing = container.Claimed() - container.Count();
    }
    // Names are as wide as the slots the file holds, not as a lying count.
    const std::uint32_t highest = container.Count();
    DecodeBudget budget(container.Size());
    bool folderReady = false;
    for (std::uint32_t number = 1; number <= container.Count(); ++number) {
        const ContainerSample sample = container.Sample(number);
        switch (sample.kind) {
        case ContainerSample::Kind::Empty:
            ++result.empty;
            continue;
        case ContainerSample::Kind::AdLib:
            ++result.adlib;
            continue;
        case ContainerSample::Kind::Bad:
            result.failures.push_back({number, sample.problem});
            continue;
        case ContainerSample::Kind::Audio:
            break;
        }
        // The budget is charged before the hook runs, so a sample the hook then skips still uses
        // up its share.
        if (!budget.Take(sample.info.outputBytes)) {
            result.failures.push_back({number, ConvertStatus::OutOfProportion});
            continue;
        }
        ConvertStatus status = ConvertStatus::Ok;
        // Failures are values: nothing thrown (memory, paths) gets out.
        try {
            const fs::path target = SampleTarget(folder, sample, highest);
            ConvertOptions each = options;
            // The hook gets a copy of the options, so any change it makes applies to this file
            // only.
            if (beforeEach && !beforeEach(sample, target, each)) {
                ++result.skipped;
                continue;
            }
            // Until the folder exists, each sample about to be written tries to create it again;
            // one that still finds no folder fails with ErrorOpeningOutput.
            if (!folderReady) {
                std::error_code ec;
                fs::create_directories(folder, ec);
                folderReady = fs::is_directory(folder, ec);
            }
            status = folderReady
                         ? converter.WriteSample(container.Source(), sample.info, target, each)
                         : ConvertStatus::ErrorOpeningOutput;
        } catch (...) {
            status = ConvertStatus::ErrorWritingOutput;
        }
        if (status == ConvertStatus::Ok)
            ++result.written;
        else
            result.failures.push_back({number, status});
    }
    container.Source().Close();
    // Removal needs a complete result and at least one file written, so a container of only empty
    // or AdLib slots is kept.
    if (options.removeSource && result.Complete() && result.written != 0) {
        std::error_code ec;
        fs::remove(source, ec); // a container that cannot be deleted stays; still a success
    }
    return result;
}
