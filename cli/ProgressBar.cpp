/*
 * Draws a text progress bar by rewriting one terminal line after a carriage return. Update
 * throttles redraws, Draw builds and pads the line, and Clear blanks it. All three share m_width,
 * the widest line drawn so far, which is zero while nothing is shown.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kBarCells = 30;

} // namespace

ProgressBar::ProgressBar(std::ostream& out, std::size_t total)
    : m_out(out), m_total(total), m_start(std::chrono::steady_clock::now()) {}

void ProgressBar::Update(std::size_t done, std::uint64_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    // A zero width means nothing is shown, so the first Update after construction or after Clear
    // always draws, whatever the interval.
    if (m_width != 0 && now - m_lastDraw < kRedrawInterval)
        return;
    m_lastDraw = now;
    Draw(done, bytes);
}

void ProgressBar::Draw(std::size_t done, std::uint64_t bytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const double megabytesPerSecond = seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
    // Example: 7 of 20 files gives 7 * 30 / 20 = 10 filled cells; a total of zero shows a full bar
    // rather than dividing by zero.
    const std::size_t filled = m_total == 0 ? kBarCells : done * kBarCells / m_total;

    std::string line = "\r[";
    line.append(filled, '#');
    line.append(kBarCells - filled, '.');
    std::array<char, 64> figures;
    std::snprintf(figures.data(), figures.size(), "] %zu/%zu files, %.1f MB/s", done, m_total,
                  megabytesPerSecond);
    line += figures.data();
    // Blanks over what is left of a longer earlier line.
    const std::size_t width = line.size() - 1;
    if (width < m_width)
        line.append(m_width - width, ' ');
    m_width = std::max(m_width, width);
    m_out << line << std::flush;
}

void ProgressBar::Clear() {
    if (m_width == 0)
        return;
    m_out << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
    m_width = 0;
}
