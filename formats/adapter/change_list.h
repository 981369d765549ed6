// The pin changes and input edges of one chunk, in a fixed array, put in time order before
// they are delivered. [processing] Nothing here allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace adapter {

struct Change {
    int32_t frame;     // from the chunk's start
    int16_t declared;  // the pin
    int16_t status;    // what the module is told: PinChangedOnce or PinStreaming
    bool has_value;    // the pin's value is written into its variable first
};

class ChangeList {
public:
    static constexpr int kCapacity = 512;

    void clear() noexcept { m_count = 0; }
    int size() const noexcept { return m_count; }
    // Room for `n` more; a full list drops what comes after.
    bool hasRoom(int n = 1) const noexcept { return m_count + n <= kCapacity; }
    void add(const Change& change) noexcept
    {
        if (hasRoom()) m_changes[static_cast<size_t>(m_count++)] = change;
    }
    const Change& operator[](int k) const noexcept { return m_changes[static_cast<size_t>(k)]; }

    // A stable insertion sort by frame: a chunk holds a few changes, mostly in order already.
    void sortByFrame() noexcept
    {
        for (int i = 1; i < m_count; ++i) {
            for (int j = i; j > 0 && m_changes[static_cast<size_t>(j)].frame < m_changes[static_cast<size_t>(j - 1)].frame;
                 --j)
                std::swap(m_changes[static_cast<size_t>(j)], m_changes[static_cast<size_t>(j - 1)]);
        }
    }

private:
    std::array<Change, kCapacity> m_changes{};
    int m_count = 0;
};

}  // namespace adapter
