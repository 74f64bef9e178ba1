/*
 * Resolves the library's entry points by name at run time and registers a static callback with
 * this object as its context. The callback records each question and takes the reply from the
 * script; the destructor unregisters it, so the library keeps no pointer to a dead object.
 */
#include "Installer.h"

#include <dlfcn.h>

Installer::Installer() {
    // Stays loaded for the whole test program, as it would for an installer.
    static void *library = dlopen(OSTRELID_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    kill_ = reinterpret_cast<int (*)(const char *)>(dlsym(library, "KillRelatedProgress"));
    unLockInXP_ = reinterpret_cast<int (*)()>(dlsym(library, "UnLockInXP"));
    setHook_ =
        reinterpret_cast<void (*)(OstrelidPromptHook, void *)>(dlsym(library, "SetPromptHook"));
    if (setHook_)
        setHook_(&Installer::hook, this);
}

Installer::~Installer() {
    if (setHook_)
        setHook_(nullptr, nullptr);
}

void Installer::answer(std::vector<int> answers) {
    answers_ = std::move(answers);
}

void Installer::useDesktopDialog() {
    setHook_(nullptr, nullptr);
}

int Installer::killRelatedProgress(const char *path) {
    return kill_(path);
}

int Installer::hook(const char *question, const char *caption, void *context) {
    auto *self = static_cast<Installer *>(context);
    // Counts the questions already recorded, and answer() does not reset it. With a script of one
    // OK, question 0 gets OK and question 1 gets Cancel.
    const std::size_t index = self->questions_.size();
    self->questions_.push_back(question);
    self->captions_.push_back(caption);
    return index < self->answers_.size() ? self->answers_[index] : OSTRELID_ANSWER_CANCEL;
}
