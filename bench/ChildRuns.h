#pragma once
// What the benchmarks share to compare with another tool fairly: each side
// runs in a process of its own, timed by the wall clock, with its peak
// memory as the kernel counted it; figures are compared as medians.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zevlo::bench {

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1; // the exit code; -1 when the process did not exit
};

// Runs argv (looked up in PATH) and waits for it. quiet: its error output
// goes nowhere (tools that talk a lot there).
inline Measure RunChild(const std::vector<std::string>& argv, bool quiet = false) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet && std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    Measure m;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKiB = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace zevlo::bench
