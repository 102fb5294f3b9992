#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>

// A one-line bar on a terminal: files done of the total and the transfer
// rate, redrawn in place at most ten times a second and erased by Clear().
class ProgressBar {
public:
    ProgressBar(std::ostream& out, std::size_t total);

    // Redraws the bar unless it was drawn a moment ago.
    void Update(std::size_t done, std::uint64_t bytes);
    // Erases the bar, so that other lines can be written; the next Update
    // draws it again.
    void Clear();

private:
    void Draw(std::size_t done, std::uint64_t bytes);

    std::ostream& m_out;
    std::size_t m_total;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    std::size_t m_width = 0; // characters drawn, 0 when the bar is not shown
};
