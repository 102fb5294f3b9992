/*
 * Fills a CommandLine from argv using CLI11 and applies the rules CLI11 cannot express. The
 * options are declared with their defaults first, then parsed. After that, PATH is checked, the
 * output folder is converted from UTF-8, and --force or --interactive sets how existing targets
 * are treated. The result is an exit status when the program should stop now (help, version or
 * usage error), and nullopt when the run should go on.
 */
#include "CommandLine.h"

#include "FileIo.h"
#include "PathText.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <thread>

namespace {

constexpr const char* kProgram = "orvik-convert";

// Prints the message and a pointer to --help on standard error, and returns the usage exit status,
// 2.
int UsageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << '\n'
              << "Try '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
}

} // namespace

std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine& commandLine) {
    CLI::App app{"Converts tracker samples (.its, .st3, .s3i) into 16-bit PCM WAVE files, and "
                 "modules and instruments (.it, .s3m, .xm, .mod, .iti, .xi) into a folder of them "
                 "each.",
                 kProgram};
    // A path such as /f or /help is a path on every system.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string(kProgram) + " " + ORVIK_VERSION,
                         "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.footer("Each WAVE file is named after its source: a trailing \".its\" or \".st3\" becomes "
               "\".wav\", any other name gets \".wav\" appended.\n\n"
               "Exit status: 0 when every file was converted or deliberately skipped, 1 when "
               "any failed (or the run was aborted), 2 for a usage error.");

    // hardware_concurrency() may report 0 when the core count is unknown; one job is used then.
    // This default is set before parsing so that -j can override it.
    const unsigned cores = std::thread::hardware_concurrency();
    commandLine.jobs = cores > 0 ? cores : 1;
    // Read as text so it can go through Utf8ToPath after the parse. An empty value means no output
    // folder.
    std::string outputDir;
    bool force = false;
    bool interactive = false;

    app.add_option("PATH", commandLine.paths,
                   "Sample files, or folders with --recursive; a file named here is converted "
                   "whatever its name");
    app.add_flag("-r,--recursive", commandLine.recursive,
                 "Convert the .its, .st3, .s3i, .it, .s3m, .iti, .xm, .mod and .xi files (any "
                 "case) and mod.NAME files in the folders and their subfolders");
    app.add_option("-o,--output-dir", outputDir,
                   "Write the WAVE files into DIR (keeping the folder structure below each "
                   "folder given; with several folders, each one's files go into DIR/NAME, NAME "
                   "being the folder's own name), "
                   "creating folders as needed")
        ->type_name("DIR");
    auto* forceOption = app.add_flag("-f,--force", force, "Overwrite existing WAVE files");
    auto* interactiveOption = app.add_flag(
        "-i,--interactive", interactive,
        "Ask before overwriting an existing WAVE file: yes, no (skip it), abort, ignore (skip "
        "every existing one), all (overwrite every one); Enter answers yes. A module is "
        "asked about once for all its files. Runs one job");
    auto* removeOption = app.add_flag("--remove-source", commandLine.removeSource,
                                      "Delete each source once its WAVE file is complete");
    app.add_flag("--keep-loops,--loops", commandLine.keepLoops,
                 "Write the sample's loops and name into the WAVE file (smpl and LIST chunks)");
    app.add_flag("--sfz,--keep-instruments", commandLine.instruments,
                 "Also write an SFZ file for each instrument of an IT or XM module or "
                 "instrument file, beside its WAVE files: its key map, pitches, loops, volume and "
                 "envelope");
    auto* infoOption = app.add_flag("--info", commandLine.info,
                                    "Describe what the converter reads from each file and "
                                    "convert nothing");
    // Values outside 1 to 1024 are rejected as a parse error.
    app.add_option("-j,--jobs", commandLine.jobs,
                   "Convert N files at a time (default: the number of cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("-q,--quiet", commandLine.quiet, "Print only failures");

    // Giving both --force and --interactive is a parse error. --info also rejects --force,
    // --interactive and --remove-source, since it converts nothing.
    forceOption->excludes(interactiveOption);
    infoOption->excludes(forceOption)->excludes(interactiveOption)->excludes(removeOption);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 signals --help and --version as a parse error with a success code; app.exit prints
        // the text and returns 0.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e); // --help or --version, on standard output
        // Any other parse error becomes a usage error with exit status 2.
        return UsageError(e.what());
    }

    // Checked after the parse, so that an unknown option is named first.
    if (commandLine.paths.empty())
        return UsageError("PATH is required");
    if (!outputDir.empty())
        commandLine.outputDir = Utf8ToPath(outputDir);
    // Without --force or --interactive, existing targets stay at the default, Skip.
    if (force)
        commandLine.existing = CommandLine::Existing::Overwrite;
    if (interactive) {
        // Questions need an answer from a terminal, so --interactive fails when standard input is
        // not one.
        if (!IsTerminal(StandardStream::Input))
            return UsageError("--interactive needs a terminal on standard input");
        commandLine.existing = CommandLine::Existing::Ask;
        // Forces one job, overriding any -j, so questions are asked one at a time and in order.
        commandLine.jobs = 1;
    }
    return std::nullopt;
}
