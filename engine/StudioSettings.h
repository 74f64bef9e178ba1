#pragma once
// The studio's settings file and the values the windows keep in it: where the studio window
// was left, the slideshow's list and the sound board's volume; and what the file said at start
// (a first run, another version). Loading and saving go through the one settings table, which
// hands every other key to the part that owns it (effects, sources).
#include "engine/SettingsControl.h"
#include "engine/SettingsTable.h"

#include <QPoint>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <string>

class EffectState;
class SourceLoops;

class StudioSettings : public SettingsControl {
public:
    StudioSettings(EffectState &effects, SourceLoops &sources);

    // Reads config.ini into every owner; without one, the owners take the fresh values and a
    // fresh file is written. An unreadable file is left alone for the whole run (the owners run
    // on the fresh values).
    void load();

    // --- SettingsControl ----------------------------------------------------------------------
    bool firstRun() const override { return m_firstRun; }
    bool welcomeWanted() const override { return m_welcomeWanted; }
    int needUpdate() const override { return m_needUpdate; }
    void setNeedUpdate(int value) override { m_needUpdate = value; }
    QPoint windowPosition() const override;
    void setWindowPosition(const QPoint &position) override;
    QStringList slidePictures() const override;
    void setSlidePictures(const QStringList &paths) override;
    int soundVolume() const override;
    // Clamped to 0..1000.
    void setSoundVolume(int volume) override;
    void saveSettings() override;

    // --- as the settings table stores them ----------------------------------------------------
    void setStoredVersion(double version) { m_storedVersion = version; }
    // Each path percent-encoded, "|" between: a "|" or "%" in a path cannot break the list.
    std::string storedSlidePictures() const;
    void restoreSlidePictures(const std::string &stored);

private:
    SettingsOwners owners();

    EffectState &m_effects;
    SourceLoops &m_sources;
    std::string m_configFile;
    bool m_firstRun = false;
    bool m_welcomeWanted = false;
    double m_storedVersion = 0.0; // as the file said at start (0 when it had none)
    std::atomic<int> m_needUpdate{0};

    mutable std::mutex m_lock; // guards the window's values below
    QPoint m_windowPosition{-1, -1};
    QStringList m_slidePictures;
    int m_soundVolume = 500;
};
