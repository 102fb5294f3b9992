#pragma once

// A small SFZ reader for the tests, written from the format's rules rather
// than from the writer: headers in angle brackets, opcodes as name=value,
// `//` comments, and a value that runs to the end of its line unless a blank
// then another `name=` cuts it (the rule sfizz follows). A region inherits the
// opcodes of the group before it.

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sfz {

using Opcodes = std::map<std::string, std::string>;

struct Region {
    Opcodes opcodes;

    std::optional<std::string> Get(const std::string& name) const {
        const auto it = opcodes.find(name);
        return it == opcodes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    double Number(const std::string& name, double otherwise = 0) const {
        const auto text = Get(name);
        return text ? std::stod(*text) : otherwise;
    }
    // Cents above the sample's own pitch at which `key` plays it.
    double CentsAt(int key) const {
        return 100 * (key - Number("pitch_keycenter", 60)) + 100 * Number("transpose") +
               Number("tune");
    }
};

struct File {
    std::vector<Region> regions;
    std::vector<std::string> problems; // text that is not SFZ

    // The regions that `key` plays.
    std::vector<const Region*> At(int key) const {
        std::vector<const Region*> found;
        for (const Region& r : regions)
            if (r.Number("lokey", 0) <= key && key <= r.Number("hikey", 127))
                found.push_back(&r);
        return found;
    }
};

namespace detail {

inline bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the next " name=" starts in `line` after `from`, or npos.
inline std::size_t NextOpcode(const std::string& line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] != ' ' && line[i] != '\t')
            continue;
        std::size_t j = i;
        while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
            ++j;
        std::size_t k = j;
        while (k < line.size() && IsNameChar(line[k]))
            ++k;
        if (k > j && k < line.size() && line[k] == '=')
            return i;
    }
    return std::string::npos;
}

} // namespace detail

inline File Parse(const std::string& text) {
    File file;
    Opcodes group;
    Opcodes* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto comment = line.find("//"); comment != std::string::npos)
            line.resize(comment);
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
                ++at;
            if (at >= line.size())
                break;
            if (line[at] == '<') {
                const auto close = line.find('>', at);
                const std::string header = line.substr(at + 1, close - at - 1);
                at = close == std::string::npos ? line.size() : close + 1;
                if (header == "group") {
                    group.clear();
                    current = &group;
                } else if (header == "region") {
                    file.regions.push_back({group});
                    current = &file.regions.back().opcodes;
                } else {
                    file.problems.push_back("header <" + header + ">");
                }
                continue;
            }
            const auto equals = line.find('=', at);
            if (equals == std::string::npos || current == nullptr) {
                file.problems.push_back(line.substr(at));
                break;
            }
            const std::string name = line.substr(at, equals - at);
            const auto end = detail::NextOpcode(line, equals + 1);
            std::string value = line.substr(
                equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            (*current)[name] = value;
            at = end == std::string::npos ? line.size() : end;
        }
    }
    return file;
}

} // namespace sfz
