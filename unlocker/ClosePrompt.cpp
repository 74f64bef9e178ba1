#include "ClosePrompt.h"

#include "DesktopDialog.h"

#include <atomic>

namespace ostrelid {

const char kPromptCaption[] = "SetUp";

namespace {

const char kQuestionStart[] = "程序";
const char kQuestionEnd[] = "正在使用Vantorelle直播伴侣，必须关闭才能继续安装，是否关闭程序？";

// The hook and its context change together; a spin lock keeps the pair consistent without
// depending on a thread library the Windows toolchain may lack.
std::atomic_flag g_hookLock = ATOMIC_FLAG_INIT;
OstrelidPromptHook g_hook = nullptr;
void *g_hookContext = nullptr;

class HookLock {
public:
    HookLock() {
        while (g_hookLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HookLock() { g_hookLock.clear(std::memory_order_release); }
    HookLock(const HookLock &) = delete;
    HookLock &operator=(const HookLock &) = delete;
};

} // namespace

std::string buildQuestion(const std::string &appName) {
    std::string question = kQuestionStart;
    question += appName;
    question += kQuestionEnd;
    return question;
}

void setPromptHook(OstrelidPromptHook hook, void *context) {
    HookLock lock;
    g_hook = hook;
    g_hookContext = context;
}

bool askToClose(const std::string &question) {
    OstrelidPromptHook hook;
    void *context;
    {
        HookLock lock;
        hook = g_hook;
        context = g_hookContext;
    }
    if (!hook)
        return askWithDesktopDialog(question, kPromptCaption);
    try {
        return hook(question.c_str(), kPromptCaption, context) == OSTRELID_ANSWER_OK;
    } catch (...) {
        return false; // a hook that fails has not said OK
    }
}

} // namespace ostrelid
