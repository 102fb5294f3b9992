#pragma once

struct CommandLine;

// Converts (or describes) every file the command line names, prints a line
// per file and the summary, and returns the exit status.
int RunBatch(const CommandLine& commandLine);
