#pragma once

#include "ConvertSample.h"
#include "ConvertStatus.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct ContainerSample;

// What converting one container did.
struct ContainerResult {
    struct Failure {
        std::uint32_t number; // the sample's number in the container
        ConvertStatus status;
    };

    ConvertStatus status = ConvertStatus::Ok; // opening the container itself
    std::uint32_t written = 0;                // WAVE files written
    std::uint32_t skipped = 0;                // samples the caller chose not to write
    std::uint32_t empty = 0;                  // empty slots
    std::uint32_t adlib = 0;                  // FM instruments, which hold no audio
    std::vector<Failure> failures;            // in the order of the numbers
    // Slots the header claims beyond those the file holds: numbers
    // firstMissing .. firstMissing + missing - 1.
    std::uint32_t firstMissing = 0;
    std::uint32_t missing = 0;

    // Whether every sample with data is in its WAVE file, so that the
    // container itself may go.
    bool Complete() const {
        return status == ConvertStatus::Ok && failures.empty() && missing == 0 && skipped == 0;
    }
};

// Where sample `sample` of a container with `slots` slots goes in `folder`.
std::filesystem::path SampleTarget(const std::filesystem::path& folder,
                                   const ContainerSample& sample, std::uint32_t slots);

// Asked before each WAVE file is written, with the sample and its target;
// false skips the sample. May change the options for that one file.
using ContainerSampleHook = std::function<bool(
    const ContainerSample& sample, const std::filesystem::path& target, ConvertOptions& options)>;

// Writes one WAVE file per sample with data of the container `source` into
// `folder` (created when needed), named by SampleFileName. With
// options.removeSource, deletes the container once every sample is written
// and on the disk, and never otherwise.
ContainerResult ConvertContainer(SampleConverter& converter, const std::filesystem::path& source,
                                 const std::filesystem::path& folder, const ConvertOptions& options,
                                 const ContainerSampleHook& beforeEach = {});
