/*
 * Asks an OK/Cancel question by running zenity or kdialog as a child process and reading its exit
 * status. Without a display nothing is run and the answer is no. Otherwise both command lines are
 * built, the one suited to the desktop goes first, and the second is tried only if the first could
 * not be started. The call blocks until the tool ends.
 */
#include "DesktopDialog.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace ostrelid {

namespace {

// Lies outside the exit statuses 0 to 255 and the -1 of a failed wait, so it cannot be mistaken
// for an answer.
constexpr int kToolMissing = -2;

bool envSet(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

// Runs a dialog tool found on PATH with exactly these arguments (never through a shell, so no
// character of a program's name can change what runs) and returns its exit status.
int runTool(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    // The pointers borrow from args, which has to outlive the spawn call.
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A child inherits blocked signals; the empty mask, which takes effect only through the flag
    // below, unblocks them.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

    pid_t child = -1;
    const int spawnError = posix_spawnp(&child, argv[0], &files, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (spawnError != 0)
        return kToolMissing;

    int status = 0;
    pid_t waited;
    // A signal handled by this process can interrupt the wait, so it is resumed.
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> zenityArgs(const std::string &question, const char *caption) {
    return {"zenity",
            "--question",
            std::string("--title=") + caption,
            "--no-markup",
            "--ok-label=OK",
            "--cancel-label=Cancel",
            "--text=" + question};
}

// kdialog guesses whether a text is markup; a name containing markup characters is escaped and
// the text marked as markup, so it is shown as written.
std::vector<std::string> kdialogArgs(const std::string &question, const char *caption) {
    std::string text = question;
    if (question.find_first_of("<>&") != std::string::npos) {
        text = "<qt>";
        // One pass over the original text keeps the ampersands it inserts from being escaped
        // again.
        for (char c : question) {
            if (c == '<')
                text += "&lt;";
            else if (c == '>')
                text += "&gt;";
            else if (c == '&')
                text += "&amp;";
            else
                text += c;
        }
        text += "</qt>";
    }
    return {"kdialog",    "--title", caption,   "--yes-label", "OK",
            "--no-label", "Cancel",  "--yesno", text};
}

bool onKdeDesktop() {
    const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop && std::strstr(desktop, "KDE");
}

} // namespace

bool askWithDesktopDialog(const std::string &question, const char *caption) {
    if (!envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY"))
        return false;
    std::vector<std::vector<std::string>> tools = {zenityArgs(question, caption),
                                                   kdialogArgs(question, caption)};
    if (onKdeDesktop())
        std::swap(tools[0], tools[1]);
    for (const auto &tool : tools) {
        const int answer = runTool(tool);
        // Cancel gives 1 and a killed tool -1; both count as no and end the loop, so the user is
        // not asked twice.
        if (answer != kToolMissing)
            return answer == 0;
    }
    return false;
}

} // namespace ostrelid
