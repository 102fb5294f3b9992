// The yardstick for orvik-convert on plain 8-bit samples: a converter that
// does only what must be done. Each file of SRC_DIR (an 80-byte header, then
// signed 8-bit data) is read, widened and written with its 44-byte WAVE header
// straight to DST_DIR/NAME.wav: a small file in one read and one write, a
// large one in steps of 1 MiB; no checks of the header, no temporary file, no
// safety.
//
//   ideal_convert [-a] SRC_DIR DST_DIR
//
// With -a each WAVE file is written as the program writes it safely: to a
// file without a name in DST_DIR (O_TMPFILE), linked to its name once
// complete. That is the least a converter costs that never leaves a partial
// WAVE file under a target's name.

#include "Widen.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void MakeHeader(std::uint8_t* h, std::uint32_t rate, std::uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, dataBytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 1);
    Put32(h + 24, rate);
    Put32(h + 28, rate * 2);
    Put16(h + 32, 2);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

} // namespace

int main(int argc, char** argv) {
    const bool anonymous = argc == 4 && std::strcmp(argv[1], "-a") == 0;
    if (argc != 3 && !anonymous) {
        std::fprintf(stderr, "usage: ideal_convert [-a] SRC_DIR DST_DIR\n");
        return 2;
    }
    const std::string src = argv[argc - 2], dst = argv[argc - 1];
    ::mkdir(dst.c_str(), 0777);
    DIR* dir = ::opendir(src.c_str());
    if (!dir)
        return 1;
    constexpr std::size_t kStep = std::size_t{1} << 20;
    std::vector<std::uint8_t> in(80 + kStep), out(44 + 2 * kStep);
    int failures = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const int fd = ::open((src + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 80) {
            ++failures;
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // Whole files up to a step of 1 MiB of data; larger ones in such
        // steps, so that no run pays for fresh memory (page faults) per file.
        const auto size = static_cast<std::size_t>(st.st_size);
        const std::size_t count = size - 80;
        const std::string target = dst + "/" + name.substr(0, name.rfind('.')) + ".wav";
        const int outFd =
            anonymous ? ::open(dst.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                      : ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        bool ok = outFd >= 0;
        std::size_t done = 0;
        bool first = true;
        while (ok && (first || done < count)) {
            const std::size_t step = std::min(count - done, kStep);
            // The first read takes the header too, the first write the WAVE header.
            const std::size_t skip = first ? 80 : 0;
            const std::size_t put = first ? 44 : 0;
            ok = ::read(fd, in.data(), skip + step) == static_cast<ssize_t>(skip + step);
            if (!ok)
                break;
            if (first) {
                std::uint32_t rate;
                std::memcpy(&rate, in.data() + 60, 4);
                MakeHeader(out.data(), rate, static_cast<std::uint32_t>(2 * count));
            }
            Widen8To16(in.data() + skip, step, out.data() + put, 0);
            ok = ::write(outFd, out.data(), put + 2 * step) == static_cast<ssize_t>(put + 2 * step);
            done += step;
            first = false;
        }
        if (ok && anonymous) {
            const std::string self = "/proc/self/fd/" + std::to_string(outFd);
            ok = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
        }
        if (!ok)
            ++failures;
        ::close(fd);
        if (outFd >= 0)
            ::close(outFd);
    }
    ::closedir(dir);
    return failures == 0 ? 0 : 1;
}
