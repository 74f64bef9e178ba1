#pragma once

#include <string>
#include <sys/types.h>

// One running holder program (see HolderMain.cpp), ended and collected when the object goes.
class HolderProcess {
public:
    HolderProcess(const std::string &program, const std::string &mode, const std::string &file);
    ~HolderProcess();
    HolderProcess(const HolderProcess &) = delete;
    HolderProcess &operator=(const HolderProcess &) = delete;

    // True once the program has reported that it holds the file.
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

    bool running();
    // How the program ended, waiting up to two seconds: "exit N", "signal N" or "running".
    std::string outcome();

private:
    bool collect(int waitFlags);

    pid_t pid_ = -1;
    bool ready_ = false;
    bool ended_ = false;
    int status_ = 0;
};
