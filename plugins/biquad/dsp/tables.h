// The look-up tables of the coefficient design: built once per sample rate, never
// written afterwards, shared by every instance running at that rate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace biquad {

struct Tables {
    // Entry counts of the tables as the design indexes them.
    static constexpr int32_t kPitchEntries = 11000;  // 1/500 volt steps
    static constexpr int32_t kLevelEntries = 1000;   // 1/100 volt steps
    static constexpr int32_t kSineEntries = 471;     // 0.01 radian steps
    static constexpr int32_t kSinhEntries = 870;     // 0.1 steps
    static constexpr int32_t kGainEntries = 800;     // 0.1 dB steps
    static constexpr int32_t kGainZeroEntry = 400;   // 0 dB, a factor of 1
    static constexpr int32_t kPitchCentre = 5000;    // 0 V: 13.75 Hz, 440 × 2^-5

    // Entries kept past those ends, continuing the same functions, so that no design
    // look-up has to leave a table: the cosine near Nyquist reads entries 471 and 472,
    // and gains from -120 dB to +120 dB (entries -800 to 1600) have entries.
    static constexpr int32_t kSineStored = 480;
    static constexpr int32_t kGainBelow = 800;   // entries below entry 0
    static constexpr int32_t kGainLast = 1600;
    static constexpr int32_t kGainStored = kGainBelow + kGainLast + 1;

    float nyquist_hz = 0.0f;                    // the pitch clamp is 0.99 of this
    std::array<float, kPitchEntries> pitch_table{};   // hertz for a volts position
    std::array<float, kLevelEntries> level_table{};   // decibels for a volts position
    std::array<float, kSineStored> sine_table{};      // sin(k / 100)
    std::array<float, kSinhEntries> sinh_table{};     // sinh(k / 10)
    std::array<float, kGainStored> gain_factor_table{};  // gain entry k lives at k + kGainBelow

    float gain_factor(int32_t k) const { return gain_factor_table[static_cast<size_t>(k + kGainBelow)]; }
};

// Fills every table for a sample rate whose Nyquist frequency is `nyquist_hz`.
void buildTables(Tables& tables, float nyquist_hz);

// The tables of this sample rate: built on first use, then shared until the last
// instance at that rate lets go. Null only when memory runs out.
std::shared_ptr<const Tables> tablesFor(float sample_rate) noexcept;

}  // namespace biquad
