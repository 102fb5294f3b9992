#pragma once

#include <cstdint>
#include <string_view>

// The outcome of one conversion. Each failure has exactly one message, the
// text the user sees in the file list and on the command line.
enum class ConvertStatus : std::uint8_t {
    Ok,
    ErrorOpeningInput,
    InvalidFormat,
    ErrorOpeningOutput,
    ErrorWritingOutput,
    SampleTooLarge,
    UnsupportedRate,
    UnsupportedEncoding,
    TargetExists,  // a file has the target's name and replacing it was not allowed
    SourceChanged, // the source is not the file, or not the bytes, that were read
    NoLength,      // compressed data without a length to decode
    Stopped,       // the progress callback asked to stop
    SampleOutsideFile,
    OutOfProportion, // would decode to far more than any real file of its size
};

constexpr std::string_view StatusMessage(ConvertStatus status) {
    switch (status) {
    case ConvertStatus::Ok:
        return {};
    case ConvertStatus::ErrorOpeningInput:
        return "Error opening input file";
    case ConvertStatus::InvalidFormat:
        return "Invalid sample format";
    case ConvertStatus::ErrorOpeningOutput:
        return "Error opening output file";
    case ConvertStatus::ErrorWritingOutput:
        return "Error writing output file";
    case ConvertStatus::SampleTooLarge:
        return "Sample too large";
    case ConvertStatus::UnsupportedRate:
        return "Unsupported sample rate";
    case ConvertStatus::UnsupportedEncoding:
        return "Unsupported sample encoding";
    case ConvertStatus::TargetExists:
        return "Output file exists";
    case ConvertStatus::SourceChanged:
        return "Source changed during conversion";
    case ConvertStatus::NoLength:
        return "Compressed sample without a length";
    case ConvertStatus::Stopped:
        return "Stopped";
    case ConvertStatus::SampleOutsideFile:
        return "Sample lies outside the file";
    case ConvertStatus::OutOfProportion:
        return "Decoded data out of proportion to the file";
    }
    return "Unknown error";
}
