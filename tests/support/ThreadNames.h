#pragma once
// The names of the process's threads as `top -H` and `perf` show them, read from the kernel, for
// tests that check a part names the thread it runs.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> processThreadNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread that ends between listing and reading leaves nothing to read.
        if (std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

inline int threadsNamed(const std::string &name) {
    const std::vector<std::string> names = processThreadNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

inline bool threadNamed(const std::string &name) {
    return threadsNamed(name) > 0;
}
