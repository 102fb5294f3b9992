#include "Batch.h"
#include "CommandLine.h"
#include "FileIo.h"

int main(int argc, char** argv) {
    InstallTemporaryFileCleanup();
    CommandLine commandLine;
    if (const auto exitStatus = ParseCommandLine(argc, argv, commandLine))
        return *exitStatus;
    return RunBatch(commandLine);
}
