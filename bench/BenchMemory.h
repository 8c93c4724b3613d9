// The process's memory as the benchmarks report it: a field of /proc/self/status in KiB, and the
// resident peak started again from the resident size.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

// "VmRSS", "VmHWM" and the other fields; 0 for a field the file lacks.
inline int64_t StatusKiB(const char* AName) {
    std::ifstream status("/proc/self/status");
    const size_t length = std::strlen(AName);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, length, AName) == 0) return std::stoll(line.substr(length + 1));
    return 0;
}

// The resident peak starts again from the resident size, with the memory freed since the last
// measurement given back first: the peak then shows what the measured work itself took.
inline void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}
