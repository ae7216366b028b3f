#pragma once

// The heap a piece of work needs at its peak (internal to benchmarks that link
// heapcounter.cpp, which takes over malloc and its kin for the whole process and
// counts every live byte, the database drivers' included).

#include <cstddef>

namespace qel::bench {

class HeapPeak {
public:
    HeapPeak();              // starts counting from the bytes live now
    double addedMiB() const; // the highest live total since, over the start, in MiB
    static std::size_t liveBytes();

private:
    long long m_start;
};

} // namespace qel::bench
