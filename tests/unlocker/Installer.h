#pragma once

#include "Ostrelid.h"

#include <string>
#include <vector>

// Calls the unlocker the way an installer does: the shared library is loaded by name and its
// questions are answered from a script (OK or Cancel in turn; Cancel once the script runs out).
class Installer {
public:
    Installer();
    ~Installer();
    Installer(const Installer &) = delete;
    Installer &operator=(const Installer &) = delete;

    bool loaded() const { return kill_ && unLockInXP_ && setHook_; }
    void answer(std::vector<int> answers);
    // Leaves the questions to the library's own desktop dialog.
    void useDesktopDialog();

    int killRelatedProgress(const char *path);
    int unLockInXP() { return unLockInXP_(); }

    const std::vector<std::string> &questions() const { return questions_; }
    const std::vector<std::string> &captions() const { return captions_; }

private:
    static int OSTRELID_CALL hook(const char *question, const char *caption, void *context);

    int (*kill_)(const char *) = nullptr;
    int (*unLockInXP_)() = nullptr;
    void (*setHook_)(OstrelidPromptHook, void *) = nullptr;
    std::vector<int> answers_;
    std::vector<std::string> questions_;
    std::vector<std::string> captions_;
};
