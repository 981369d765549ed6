// The progress of a long render, drawn as a bar on a terminal, and nowhere else.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace modhost {

// Whether the stream is a terminal a person watches (not a file or a pipe).
bool isTerminal(FILE* stream);

class ProgressBar {
public:
    // Seconds from any fixed start; a test gives its own.
    using Clock = std::function<double()>;
    // The bar shows once a render has run this long, so a short one stays silent.
    static constexpr double kShowAfterSeconds = 1.0;

    ProgressBar(FILE* out, bool terminal, double sample_rate, Clock clock = {});
    ~ProgressBar() { finish(); }

    // After each block; cheap when nothing is to be drawn.
    void update(int64_t done_frames, int64_t total_frames);
    // Clears the bar if it was drawn.
    void finish();

private:
    void draw(int64_t done, int64_t total);

    FILE* m_out;
    bool m_terminal;
    double m_sampleRate;
    Clock m_clock;
    double m_start;
    double m_lastDraw = -1.0;
    int64_t m_nextLook = 0;  // the clock is read only every so many frames
    bool m_drawn = false;
};

}  // namespace modhost
