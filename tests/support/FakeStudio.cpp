/*
 * Plays the studio for window tests by noting command strings, updating plain fields and emitting
 * the signals windows listen to. Effect setters finish in changeEffects(), while source and
 * recording calls note and emit for themselves. State is written before the signal goes out, so a
 * slot that reads back sees the new value.
 */
#include "FakeStudio.h"

FakeStudio::FakeStudio() {
    subtitleValues.resetToDefaults(SubtitleSettings::kDefaultText);
}

// Setters call this last, after storing their value, because directly connected slots run inside
// the emit.
void FakeStudio::changeEffects(const QString &command) {
    commands << command;
    emit effectsChanged();
}

// A refused start is still noted, but it emits nothing and leaves cameraOn as it was.
int FakeStudio::startCamera() {
    if (!cameraStarts) {
        commands << "camera-start-failed";
        return -1;
    }
    commands << "camera-start";
    cameraOn = true;
    emit sourcesChanged();
    return 0;
}

void FakeStudio::stopCamera() {
    commands << "camera-stop";
    cameraOn = false;
    emit sourcesChanged();
}

std::vector<QSize> FakeStudio::cameraSizes(int *index640) {
    // The out parameter is optional. Index 0 fits the default list, where 640x480 comes first.
    if (index640)
        *index640 = 0;
    return sizes;
}

void FakeStudio::chooseSize(int index, const QSize &chosen) {
    commands << QStringLiteral("size %1x%2").arg(chosen.width()).arg(chosen.height());
    sizeIndex = index;
    size = chosen;
}

void FakeStudio::startScreenCapture() {
    commands << "screen-start";
    screenOn = true;
    emit sourcesChanged();
}

void FakeStudio::stopScreenCapture() {
    commands << "screen-stop";
    screenOn = false;
    emit sourcesChanged();
}

// Turns off both live sources with a single sourcesChanged() and no stop commands of their own.
// Leaving the mode does not turn them on again.
void FakeStudio::enterPictureMode() {
    commands << "pictures-on";
    cameraOn = false;
    screenOn = false;
    pictures = true;
    emit sourcesChanged();
}

void FakeStudio::leavePictureMode() {
    commands << "pictures-off";
    pictures = false;
    emit sourcesChanged();
}

// A null picture is refused and the previous still stays; success leaves no command and emits
// nothing.
int FakeStudio::publishStill(const QImage &picture) {
    if (picture.isNull())
        return -1;
    lastStill = picture;
    return 0;
}

int FakeStudio::setIdlePicture(const QString &path) {
    // The file is really loaded here, so a path that holds no readable picture gives -1 and keeps
    // the old one.
    if (path.isEmpty() || QImage(path).isNull())
        return -1;
    idle = path;
    return 0;
}

void FakeStudio::setBeautyLevel(BeautyLevel level, int value) {
    levels[level] = value;
    changeEffects(QStringLiteral("level %1 %2").arg(beautylevels::keyOf(level).key).arg(value));
}

// -1 means the level was never set, which keeps it apart from a level set to 0.
int FakeStudio::beautyLevel(BeautyLevel level) const {
    const auto found = levels.find(level);
    return found == levels.end() ? -1 : found->second;
}

void FakeStudio::setFilter(const std::string &name) {
    // Replaces the whole list, so at most one filter is active through this call.
    filterNames = {name};
    changeEffects(QStringLiteral("filter ") + QString::fromStdString(name));
}

void FakeStudio::removeFilter(const std::string &name) {
    // Removing a filter that is not the active one changes nothing, yet the command and the signal
    // still go out.
    if (!filterNames.empty() && filterNames.front() == name)
        filterNames.clear();
    changeEffects(QStringLiteral("no-filter ") + QString::fromStdString(name));
}

void FakeStudio::setProp(int index) {
    propIndex = index;
    changeEffects(QStringLiteral("prop %1").arg(index));
}

void FakeStudio::setMirror(const MirrorFlags &flags) {
    mirrorFlags = flags;
    // Each flag keeps its place in the text: hflip alone gives "mirror -h-".
    changeEffects(
        QStringLiteral("mirror %1%2%3")
            .arg(flags.dside ? "d" : "-", flags.hflip ? "h" : "-", flags.vflip ? "v" : "-"));
}

void FakeStudio::setSubtitleOn(bool on) {
    subtitleShown = on;
    changeEffects(on ? "subtitle-on" : "subtitle-off");
}

void FakeStudio::setSubtitleFont(int index) {
    subtitleValues.setSubtitleFont(index);
    changeEffects(QStringLiteral("subtitle-font %1").arg(index));
}

void FakeStudio::setSubtitleSize(int index) {
    subtitleValues.setSubtitleSize(index);
    changeEffects(QStringLiteral("subtitle-size %1").arg(index));
}

void FakeStudio::setSubtitleMotion(int index) {
    subtitleValues.setSubtitleMotion(index);
    changeEffects(QStringLiteral("subtitle-motion %1").arg(index));
}

void FakeStudio::setSubtitlePosition(int index) {
    subtitleValues.setSubtitlePosition(index);
    changeEffects(QStringLiteral("subtitle-position %1").arg(index));
}

void FakeStudio::setSubtitleAlpha(int index) {
    // The band's alpha is part of both colour values, as in the studio.
    subtitleValues.setSubtitleAlpha(index);
    subtitleValues.setSubtitleColor(subtitleValues.zimu_color_b, subtitleValues.zimu_color_g,
                                    subtitleValues.zimu_color_r);
    subtitleValues.setSubtitleBackColor(subtitleValues.zimu_bkcolor_b,
                                        subtitleValues.zimu_bkcolor_g,
                                        subtitleValues.zimu_bkcolor_r);
    changeEffects(QStringLiteral("subtitle-alpha %1").arg(index));
}

void FakeStudio::setSubtitleColour(const QColor &colour) {
    // The channels go in as blue, green, red, while name() writes red first: pure red is passed as
    // 0, 0, 255 and noted as "#ff0000".
    subtitleValues.setSubtitleColor(colour.blue(), colour.green(), colour.red());
    changeEffects(QStringLiteral("subtitle-colour ") + colour.name());
}

void FakeStudio::setSubtitleBackColour(const QColor &colour) {
    subtitleValues.setSubtitleBackColor(colour.blue(), colour.green(), colour.red());
    changeEffects(QStringLiteral("subtitle-back-colour ") + colour.name());
}

void FakeStudio::setSubtitleText(const std::string &text) {
    subtitleValues.setSubtitleText(text);
    changeEffects(QStringLiteral("subtitle-text ") + QString::fromStdString(text));
}

void FakeStudio::showPendant(int kind, bool) {
    // A set, so showing a kind twice keeps one entry although two commands are noted.
    shownPendants.insert(kind);
    changeEffects(QStringLiteral("pendant-show %1").arg(kind));
}

void FakeStudio::hidePendant(int kind) {
    shownPendants.erase(kind);
    changeEffects(QStringLiteral("pendant-hide %1").arg(kind));
}

void FakeStudio::movePendant(int kind, bool high, int posX, int posY) {
    // Must stay a reference: the writes below change the stored definition that
    // pendantDefinition() later answers with.
    PendantDefinitions::Definition &definition = pendants.definition(kind, high);
    definition["pos_x"] = std::to_string(posX);
    definition["pos_y"] = std::to_string(posY);
    changeEffects(QStringLiteral("pendant-move %1 %2 %3").arg(kind).arg(posX).arg(posY));
}

int FakeStudio::startRecording() {
    // A second start is refused without a command or signal, so each "record-start" stands for a
    // real change.
    if (recordingOn)
        return -1;
    commands << "record-start";
    recordingOn = true;
    recordStartTime = QDateTime::currentDateTime();
    emit recordingStarted();
    return 0;
}

void FakeStudio::stopRecording() {
    if (!recordingOn)
        return;
    commands << "record-stop";
    recordingOn = false;
    emit recordingEnded(RecordingEnd::Stopped, QString());
}

// Ends a running recording without "record-stop" or recordingEnded(), counts as one save, and
// reports success within the call whatever the timeout.
void FakeStudio::shutdown(int) {
    commands << "shutdown";
    cameraOn = false;
    screenOn = false;
    recordingOn = false;
    ++saves;
    emit shutdownFinished(true);
}
