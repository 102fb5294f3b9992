#include "Batch.h"
#include "CommandLine.h"

int main(int argc, char** argv) {
    CommandLine commandLine;
    if (const auto exitStatus = ParseCommandLine(argc, argv, commandLine))
        return *exitStatus;
    return RunBatch(commandLine);
}
