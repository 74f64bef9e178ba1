#pragma once
// What the studio does with a version reply: the update flag the engine keeps for the run and
// whether the update prompt opens.
namespace services {

class HttpClient;

class VersionCheck {
public:
    // With showAlways the prompt always opens; otherwise only when the service wants the user to
    // see it: result 1 with the first flag set, result 2, or a result with no meaning here.
    static bool opensPrompt(int showAlways, int result, int first);

    // The engine's NeedUpdate after a check that returned checkCode.
    static int needUpdate(int checkCode, int result);

    // The start-up check of the studio window, with its log lines; returns NeedUpdate and, when
    // code is given, checkVersion's result.
    static int startupCheck(HttpClient &client, int *code = nullptr);
};

} // namespace services
