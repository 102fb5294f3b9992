#include "Batch.h"
#include "CommandLine.h"
#include "FileIo.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include "PathText.h"

// Windows hands the arguments over as UTF-16 here; they go on as exact UTF-8
// (WTF-8), which Utf8ToPath turns back into the same UTF-16 names.
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view wide(wideArgv[i]);
        arguments.push_back(Utf16ToUtf8(std::u16string(wide.begin(), wide.end()), true));
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    SetConsoleToUtf8();
    CommandLine commandLine;
    if (const auto exitStatus = ParseCommandLine(argc, argv.data(), commandLine))
        return *exitStatus;
    return RunBatch(commandLine);
}
#else
int main(int argc, char** argv) {
    InstallTemporaryFileCleanup();
    CommandLine commandLine;
    if (const auto exitStatus = ParseCommandLine(argc, argv, commandLine))
        return *exitStatus;
    return RunBatch(commandLine);
}
#endif
