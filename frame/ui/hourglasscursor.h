#pragma once

namespace qel {

// Shows the wait cursor for its lifetime. Guards nest: each one pushes and pops
// one override cursor, so an inner guard never restores the cursor early.
class HourglassCursor {
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;

    // How many guards are alive (for tests).
    static int depth();

private:
    bool m_active;
};

} // namespace qel
