#pragma once
// A small media-control command layer for short sound effects, spoken over SDL2_mixer.
//
// Commands are text, one per call, keywords in any letter case:
//   play <file>                       starts the file from its beginning (again, if it sounds)
//   stop <file>                       silences it
//   setaudio <file> volume to <0..1000>
//   status <file> mode|position|length|volume
//                                     reply "playing"/"stopped", milliseconds, or the volume
// <file> is a data path as the program writes it (".\yinxiao\1笑声.mp3"): backslashes are
// turned into native separators and a relative path is taken from the base folder. A path with
// spaces is written in double quotes. A file is opened by its first command and stays open; each
// open file sounds on a channel of its own, so effects overlap and a restart cuts only itself.
//
// Every object in the process talks to one mixer, so a file started through one object is
// stopped through another, as with the system interface this stands in for. The mixer is opened
// by the first command and closed when the last object goes.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class SoundCommands {
public:
    using LogHook = std::function<void(const std::string &line)>;

    // baseFolder: where relative paths start; empty means the working directory at each command.
    explicit SoundCommands(std::string baseFolder = std::string());
    ~SoundCommands();
    SoundCommands(const SoundCommands &) = delete;
    SoundCommands &operator=(const SoundCommands &) = delete;

    // Receives one line per failed or refused command, and one line when no audio output can be
    // opened (after which every command does nothing and returns -1). Set before the first send.
    void setLogHook(LogHook hook);

    // 0 when the command was carried out, -1 when it was refused or failed. reply, when given,
    // receives the answer of a "status" command and is cleared otherwise.
    int send(const std::string &command, std::string *reply = nullptr);

    // Opens the mixer if needed; false when there is no audio output.
    bool audioAvailable();

    // The media-control volume scale (0..1000) on the mixer's (0..128), rounded to nearest;
    // values outside the scale are clamped.
    static int mixerVolume(int volume);

private:
    struct Mixer;

    std::string m_baseFolder;
    LogHook m_log;
    std::shared_ptr<Mixer> m_mixer;
};

} // namespace platform
