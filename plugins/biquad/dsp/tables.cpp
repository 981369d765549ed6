/*
 * Computes the coefficient design's look-up tables and shares one read-only set per sample rate. A
 * mutex-guarded map finds a live set by rate; on a miss a new one is filled from half the rate.
 * The map holds weak references, so the callers' pointers alone keep a set alive.
 */
#include "biquad/dsp/tables.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace biquad {

void buildTables(Tables& t, float nyquist_hz)
{
    t.nyquist_hz = nyquist_hz;
    const float pitch_limit = 0.99f * nyquist_hz;
    for (int32_t k = 0; k < Tables::kPitchEntries; ++k) {
        const double e = (k - Tables::kPitchCentre) * 0.002 - 5.0;
        const float hz = static_cast<float>(440.0 * std::pow(2.0, e));
        // At 48 kHz the limit is 23760 Hz, so the last entry, about 56 kHz unclamped, is stored as
        // 23760.
        t.pitch_table[static_cast<size_t>(k)] = hz < pitch_limit ? hz : pitch_limit;
    }
    t.level_table[0] = -40.0f;
    for (int32_t k = 1; k < Tables::kLevelEntries; ++k) {
        const double db = std::log10(k * 0.002) * 20.0 * 5.0;
        // Entry 500 gives 0 dB; entries up to 199 sit at the -40 dB floor.
        t.level_table[static_cast<size_t>(k)] = db > -40.0 ? static_cast<float>(db) : -40.0f;
    }
    for (int32_t k = 0; k < Tables::kSineStored; ++k)
        t.sine_table[static_cast<size_t>(k)] = static_cast<float>(std::sin(k / 100.0));
    for (int32_t k = 0; k < Tables::kSinhEntries; ++k)
        t.sinh_table[static_cast<size_t>(k)] = static_cast<float>(std::sinh(k / 10.0));
    // Entry 800, +40 dB, gives 10, the square root of the amplitude ratio 100.
    for (int32_t k = -Tables::kGainBelow; k <= Tables::kGainLast; ++k)
        t.gain_factor_table[static_cast<size_t>(k + Tables::kGainBelow)] =
            static_cast<float>(std::pow(10.0, (k - Tables::kGainZeroEntry) * 0.0025));
}

std::shared_ptr<const Tables> tablesFor(float sample_rate) noexcept
{
    // Instances may be opened from any thread; the lock is taken at open only, never
    // while processing. Entries whose tables nobody holds any more are dropped.
    static std::mutex guard;
    static std::map<uint32_t, std::weak_ptr<const Tables>> by_rate;
    try {
        uint32_t key;
        // Keying on the bits keeps the map's ordering valid even for a NaN rate.
        std::memcpy(&key, &sample_rate, sizeof key);
        std::lock_guard<std::mutex> lock(guard);
        for (auto it = by_rate.begin(); it != by_rate.end();) {
            if (it->second.expired()) it = by_rate.erase(it);
            else ++it;
        }
        if (auto found = by_rate.find(key); found != by_rate.end()) {
            // The last holder can let go without taking the mutex, so this can still fail after
            // the sweep; the set is then rebuilt and its entry overwritten.
            if (auto tables = found->second.lock()) return tables;
        }
        auto built = std::make_shared<Tables>();
        buildTables(*built, sample_rate * 0.5f);
        std::shared_ptr<const Tables> shared = std::move(built);
        by_rate[key] = shared;
        return shared;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace biquad
