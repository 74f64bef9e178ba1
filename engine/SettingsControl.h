#pragma once
// What the windows keep between runs through the studio's settings, and what the settings file
// said at start. StudioSettings is the one real owner; window tests fake it.
#include <QPoint>
#include <QStringList>

class SettingsControl {
public:
    virtual ~SettingsControl() = default;

    // No settings file existed at start.
    virtual bool firstRun() const = 0;
    // The settings file was written by another version (or did not exist): the guide is shown.
    virtual bool welcomeWanted() const = 0;
    // What the last version check found, for the title bar's mark (not stored).
    virtual int needUpdate() const = 0;
    virtual void setNeedUpdate(int value) = 0;
    // Where the user left the studio window; (-1, -1): centred.
    virtual QPoint windowPosition() const = 0;
    virtual void setWindowPosition(const QPoint &position) = 0;
    // The slideshow's pictures and the sound board's volume (0..1000).
    virtual QStringList slidePictures() const = 0;
    virtual void setSlidePictures(const QStringList &paths) = 0;
    virtual int soundVolume() const = 0;
    virtual void setSoundVolume(int volume) = 0;
    // Writes every stored value now, in one atomic save.
    virtual void saveSettings() = 0;
};
