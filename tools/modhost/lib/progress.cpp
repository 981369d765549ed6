/*
 * Draws a one-line progress bar that overwrites itself on a terminal. update is cheap enough to
 * call after each block: it compares frame counts first, reads the clock only every so many
 * frames, and draws only when enough time has passed. finish wipes the line, so that later output
 * starts clean.
 */
#include "modhost/progress.h"

#include <chrono>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace modhost {
namespace {

// Frames between two readings of the clock, and seconds between two drawings.
constexpr int64_t kFramesBetweenLooks = 16384;
constexpr double kSecondsBetweenDraws = 0.1;
constexpr int kBarWidth = 30;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Minutes are not split into hours: 125.9 seconds gives "2:05" and 3725 gives "62:05".
std::string minutes(double seconds)
{
    const auto whole = static_cast<long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

bool isTerminal(FILE* stream)
{
#if defined(_WIN32)
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// m_start is read through m_clock, so the class must declare m_clock before m_start.
ProgressBar::ProgressBar(FILE* out, bool terminal, double sample_rate, Clock clock)
    : m_out(out), m_terminal(terminal), m_sampleRate(sample_rate), m_clock(clock ? std::move(clock) : Clock(steadySeconds)),
      m_start(m_clock())
{
}

void ProgressBar::update(int64_t done, int64_t total)
{
    if (!m_terminal || done < m_nextLook) return;
    m_nextLook = done + kFramesBetweenLooks;
    const double now = m_clock();
    // A job that ends within kShowAfterSeconds draws nothing.
    if (now - m_start < kShowAfterSeconds || now - m_lastDraw < kSecondsBetweenDraws) return;
    m_lastDraw = now;
    draw(done, total);
}

void ProgressBar::draw(int64_t done, int64_t total)
{
    // A total of zero counts as complete, which avoids the division. With 44100 of 176400 frames
    // at 44100 Hz, part is 0.25, 7 of 30 cells are filled and the times read 0:01 of 0:04.
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(part * kBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(kBarWidth, '-');
    std::fprintf(m_out, "\r%3d%% [%s] %s of %s ", static_cast<int>(part * 100.0), bar.c_str(),
                 minutes(static_cast<double>(done) / m_sampleRate).c_str(),
                 minutes(static_cast<double>(total) / m_sampleRate).c_str());
    // The line has no newline, so without a flush it could stay in the buffer.
    std::fflush(m_out);
    m_drawn = true;
}

void ProgressBar::finish()
{
    if (!m_drawn) return;
    m_drawn = false;
    // Sixty blanks cover the bar, the percentage and the two times.
    std::fprintf(m_out, "\r%*s\r", kBarWidth + 30, "");
    std::fflush(m_out);
}

}  // namespace modhost
