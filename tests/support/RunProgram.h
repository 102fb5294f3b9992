#pragma once

// The tests' one way of starting a program: no shell in between, so every
// argument reaches it exactly as given. Arguments are UTF-8 text; on Windows
// they are turned into UTF-16 and quoted as CommandLineToArgvW reads them
// back, on POSIX they go through as bytes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace runprogram {

namespace fs = std::filesystem;

// How a child is started. Empty paths mean the null device for standard
// input and output and the caller's folder for `folder`.
// A path as an argument: UTF-8 text, as Start() takes it.
inline std::string Arg(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

struct StartOptions {
    fs::path folder;
    fs::path input;
    fs::path output; // standard output
    fs::path error;  // standard error; the same as `output` when empty
};

#ifdef _WIN32

inline std::wstring Widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// One argument quoted so that CommandLineToArgvW (and the C runtime) gives it
// back unchanged: backslashes double only before a quote.
inline void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

struct Child {
    HANDLE process = nullptr;
    bool started() const { return process != nullptr; }
};

inline HANDLE OpenInheritable(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.empty() ? L"NUL" : path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline Child Start(const std::vector<std::string>& args, const StartOptions& options = {}) {
    std::wstring line;
    for (const auto& arg : args) {
        if (!line.empty())
            line += L' ';
        AppendQuoted(line, Widen(arg));
    }
    const HANDLE in = OpenInheritable(options.input, false);
    const HANDLE out = OpenInheritable(options.output, true);
    HANDLE err = out;
    if (!options.error.empty() && options.error != options.output)
        err = OpenInheritable(options.error, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    Child child;
    const std::wstring program = Widen(args.at(0));
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       options.folder.empty() ? nullptr : options.folder.c_str(), &startup,
                       &info)) {
        CloseHandle(info.hThread);
        child.process = info.hProcess;
    }
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE && (h != err || err != out))
            CloseHandle(h);
    return child;
}

// Waits for the child; its exit status.
inline int Wait(Child& child) {
    if (!child.started())
        return -1;
    WaitForSingleObject(child.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.process);
    child.process = nullptr;
    return static_cast<int>(code);
}

// Ends the child at once, as a crash or a power cut would.
inline void Kill(Child& child) {
    if (child.started())
        TerminateProcess(child.process, 137);
}

#else

struct Child {
    pid_t pid = -1;
    bool started() const { return pid > 0; }
};

inline Child Start(const std::vector<std::string>& args, const StartOptions& options = {}) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string in = options.input.empty() ? "/dev/null" : options.input.string();
    const std::string out = options.output.empty() ? "/dev/null" : options.output.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (options.error.empty() || options.error == options.output)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, options.error.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The program path may be relative to the caller's folder: make it
    // absolute before the child changes folder.
    std::string program = args.at(0);
    if (!options.folder.empty()) {
        program = fs::absolute(program).string();
        argv[0] = program.data();
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    }
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Waits for the child; its exit status, or 128 + the signal that ended it.
inline int Wait(Child& child) {
    int status = 0;
    if (!child.started() || ::waitpid(child.pid, &status, 0) != child.pid)
        return -1;
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends the child at once, as a crash or a power cut would.
inline void Kill(Child& child) {
    if (child.started())
        ::kill(child.pid, SIGKILL);
}

#endif

inline std::string ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Result {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs `args` to its end in `folder` with standard input from `input` (the
// null device when empty); what it printed is read through two files in
// `scratch`, removed afterwards.
inline Result Run(const std::vector<std::string>& args, const fs::path& scratch,
                  const fs::path& folder = {}, const fs::path& input = {}) {
    StartOptions options;
    options.folder = folder;
    options.input = input;
    options.output = scratch / ".stdout";
    options.error = scratch / ".stderr";
    Child child = Start(args, options);
    Result result;
    result.exitStatus = Wait(child);
    result.out = ReadAll(options.output);
    result.err = ReadAll(options.error);
    std::error_code ec;
    fs::remove(options.output, ec);
    fs::remove(options.error, ec);
    return result;
}

// Standard output or error with CRLF line ends as LF and, on Windows, the
// backslash separators of paths as '/', so one expected text serves both.
inline std::string PortableText(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
#ifdef _WIN32
        if (text[i] == '\\') {
            out += '/';
            continue;
        }
#endif
        out += text[i];
    }
    return out;
}

} // namespace runprogram
