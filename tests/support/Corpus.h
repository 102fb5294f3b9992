#pragma once

// Access to the developers' sample corpus. It lies outside the repository;
// a user's clone has none, so its tests skip, loudly, unless
// ORVIK_REQUIRE_CORPUS is set (as in CI), which turns the skip into a failure.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace corpus {

inline std::filesystem::path Dir() {
    return ORVIK_CORPUS_DIR;
}

inline bool Required() {
    const char* v = std::getenv("ORVIK_REQUIRE_CORPUS");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

inline bool Available() {
    return std::filesystem::is_regular_file(Dir() / "manifest.tsv");
}

using Row = std::map<std::string, std::string>;

// The rows of manifest.tsv, by column name.
inline std::vector<Row> Manifest() {
    std::vector<Row> rows;
    std::ifstream f(Dir() / "manifest.tsv");
    std::string line;
    std::vector<std::string> names;
    auto split = [](const std::string& s) {
        std::vector<std::string> parts;
        std::stringstream ss(s);
        std::string part;
        while (std::getline(ss, part, '\t'))
            parts.push_back(part);
        if (!s.empty() && s.back() == '\t')
            parts.emplace_back();
        return parts;
    };
    if (std::getline(f, line))
        names = split(line);
    while (std::getline(f, line)) {
        if (line.empty())
            continue;
        const auto parts = split(line);
        Row row;
        for (std::size_t i = 0; i < names.size(); ++i)
            row[names[i]] = i < parts.size() ? parts[i] : std::string();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace corpus

// Skips the current test when the corpus is missing, or fails it when the
// corpus is required.
#define ORVIK_NEED_CORPUS()                                                                        \
    do {                                                                                           \
        if (!corpus::Available()) {                                                                \
            if (corpus::Required())                                                                \
                FAIL() << "sample corpus missing at " << corpus::Dir()                             \
                       << " but ORVIK_REQUIRE_CORPUS is set";                                      \
            GTEST_SKIP() << "sample corpus not found at " << corpus::Dir()                         \
                         << "; corpus tests skipped";                                              \
        }                                                                                          \
    } while (0)
