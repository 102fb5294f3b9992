#pragma once

// The registry of named temporary files, for the file layer of each platform:
// fixed slots that a signal handler (or a console's control handler on its
// own thread) can read without locks, so that it can remove the files that
// exist at that moment. A slot is free (0), being filled (1) or holds a name
// (2).

#include <atomic>
#include <cstddef>
#include <string_view>

template <typename Char, std::size_t kNameChars, std::size_t kSlots = 64> class TemporaryRegistry {
public:
    // A token for `name`, or -1 when it is too long for a slot or every slot
    // is taken (the file is then not removed by a handler).
    int Register(std::basic_string_view<Char> name) {
        if (name.size() >= kNameChars)
            return -1;
        for (std::size_t i = 0; i < kSlots; ++i) {
            int expected = 0;
            if (m_slots[i].state.compare_exchange_strong(expected, 1)) {
                name.copy(m_slots[i].path, name.size());
                m_slots[i].path[name.size()] = Char{};
                m_slots[i].state.store(2);
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    void Forget(int token) {
        if (token >= 0 && static_cast<std::size_t>(token) < kSlots)
            m_slots[static_cast<std::size_t>(token)].state.store(0);
    }

    // Calls `remove` with each name held now; safe in a signal handler when
    // `remove` is.
    template <typename Remove> void RemoveAll(Remove remove) {
        for (auto& slot : m_slots)
            if (slot.state.load() == 2)
                remove(slot.path);
    }

private:
    static_assert(std::atomic<int>::is_always_lock_free);
    struct Slot {
        std::atomic<int> state{0};
        Char path[kNameChars];
    };
    Slot m_slots[kSlots];
};
