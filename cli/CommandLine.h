#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the user asked for on the command line.
struct CommandLine {
    // What to do with a target that exists already.
    enum class Existing { Skip, Overwrite, Ask };

    std::vector<std::string> paths; // UTF-8: files, or folders with `recursive`
    bool recursive = false;
    std::optional<std::filesystem::path> outputDir; // beside the sources when empty
    Existing existing = Existing::Skip;
    bool removeSource = false;
    bool keepLoops = false;   // write loops and name into the WAVE files
    bool instruments = false; // write an SFZ file per instrument of a container
    bool info = false;        // describe the sources, convert nothing
    unsigned jobs = 1;        // worker threads; 1 when asking
    bool quiet = false;       // print failures only
};

// The exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Fills `commandLine` from the arguments. Returns an exit status when the
// program is done already: after --help or --version (0) or a usage error (2,
// with the message on standard error).
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine& commandLine);
