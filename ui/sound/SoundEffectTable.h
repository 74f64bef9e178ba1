#pragma once
// The nine live-show sound effects: id = button = number key. The files live in the folder
// "yinxiao" of the program's data folder, which is the working directory while it runs.
#include <QString>

struct SoundEffect {
    int id;
    const char *buttonName;
    const char *buttonText; // translated in the context "yinxiao_widget"
    const char *file;
    // How long the playing indicator stays over the button, in ticks of kSoundTickMs.
    int ticks;
};

constexpr int kSoundTickMs = 200;
constexpr int kSoundEffectCount = 9;
// The id the shortcut switch sends through the panel's one click handler.
constexpr int kShortcutSwitchId = 10;

constexpr SoundEffect kSoundEffects[kSoundEffectCount] = {
    {1, "pushButton_1", QT_TRANSLATE_NOOP("yinxiao_widget", "1  笑声"), "1笑声.mp3", 20},
    {2, "pushButton_2", QT_TRANSLATE_NOOP("yinxiao_widget", "2  欢呼"), "2欢呼.mp3", 15},
    {3, "pushButton_3", QT_TRANSLATE_NOOP("yinxiao_widget", "3  起哄"), "3起哄.mp3", 20},
    {4, "pushButton_4", QT_TRANSLATE_NOOP("yinxiao_widget", "4  耳光"), "4耳光.mp3", 5},
    {5, "pushButton_5", QT_TRANSLATE_NOOP("yinxiao_widget", "5  搞怪"), "5搞怪.mp3", 15},
    {6, "pushButton_6", QT_TRANSLATE_NOOP("yinxiao_widget", "6  汗颜"), "6汗颜.mp3", 10},
    {7, "pushButton_7", QT_TRANSLATE_NOOP("yinxiao_widget", "7  亲嘴"), "7亲嘴.mp3", 5},
    {8, "pushButton_8", QT_TRANSLATE_NOOP("yinxiao_widget", "8  前奏"), "8前奏.mp3", 15},
    {9, "pushButton_9", QT_TRANSLATE_NOOP("yinxiao_widget", "9  欢快"), "9欢快.mp3", 30},
};

// The effect of an id, or nullptr for any other number.
inline const SoundEffect *soundEffect(int id) {
    return id >= 1 && id <= kSoundEffectCount ? &kSoundEffects[id - 1] : nullptr;
}

// The media-control commands of an effect, written as the program has always written them.
inline QString playCommand(const SoundEffect &effect) {
    return QStringLiteral("play .\\yinxiao\\") + QString::fromUtf8(effect.file);
}

inline QString volumeCommand(const SoundEffect &effect, int volume) {
    return QStringLiteral("setaudio .\\yinxiao\\") + QString::fromUtf8(effect.file) +
           QStringLiteral(" volume to %1").arg(volume);
}

inline QString stopCommand(const SoundEffect &effect) {
    return QStringLiteral("stop .\\yinxiao\\") + QString::fromUtf8(effect.file);
}
