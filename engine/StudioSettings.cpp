/*
 * Sorts the start into three cases by whether the settings file can be read, is missing or is
 * unreadable, then keeps the window's values in memory until a save. load() has to come before
 * saveSettings(), as it sets the path that saving uses. The window's values share one mutex, held
 * only inside their plain getters and setters; the slide list's text form goes through those and
 * takes no lock itself.
 */
#include "engine/StudioSettings.h"

#include "platform/AppFolders.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

#include <QUrl>

#include <algorithm>

namespace {

constexpr int kMaxSoundVolume = 1000;

} // namespace

StudioSettings::StudioSettings(EffectState &effects, SourceLoops &sources)
    : m_effects(effects), m_sources(sources) {}

SettingsOwners StudioSettings::owners() {
    return SettingsOwners{m_effects, m_sources, *this};
}

void StudioSettings::load() {
    const std::string folder = platform::settingsFolder();
    platform::makeDirectoryChain(folder);
    // The name is appended as it stands, so settingsFolder() must end in a separator.
    m_configFile = folder + "config.ini";
    // Left by saves that were cut short; no save of this run has begun yet.
    platform::removeStaleProfileTemporaries(m_configFile);
    std::string reason;
    switch (platform::profileAccess(m_configFile, reason)) {
    case platform::ProfileAccess::Readable:
        m_firstRun = false;
        SettingsTable::load(m_configFile, owners());
        // Compared with what the table load just stored; a file without a version leaves 0.0 here.
        m_welcomeWanted = m_storedVersion != SettingsTable::kVersion;
        SettingsTable::saveKey(m_configFile, "version", owners());
        break;
    case platform::ProfileAccess::Missing:
        m_firstRun = true;
        m_welcomeWanted = true;
        SettingsTable::loadFresh(owners());
        SettingsTable::save(m_configFile, owners());
        break;
    case platform::ProfileAccess::Unreadable:
        // The user's settings are in there: run on the defaults and leave the file alone for
        // the whole run (platform::profileReadOnlyReason tells why). Not a first start.
        platform::protectProfile(m_configFile, reason);
        m_firstRun = false;
        m_welcomeWanted = false;
        SettingsTable::loadFresh(owners());
        break;
    }
}

// Makes no check for an unreadable start: leaving the file alone then rests on the
// protectProfile() call in load().
void StudioSettings::saveSettings() {
    SettingsTable::save(m_configFile, owners());
}

QPoint StudioSettings::windowPosition() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_windowPosition;
}

void StudioSettings::setWindowPosition(const QPoint &position) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_windowPosition = position;
}

QStringList StudioSettings::slidePictures() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slidePictures;
}

void StudioSettings::setSlidePictures(const QStringList &paths) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_slidePictures = paths;
}

int StudioSettings::soundVolume() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_soundVolume;
}

void StudioSettings::setSoundVolume(int volume) {
    std::lock_guard<std::mutex> guard(m_lock);
    // 1200 is kept as 1000 and -5 as 0.
    m_soundVolume = std::clamp(volume, 0, kMaxSoundVolume);
}

// Works on the copy slidePictures() returns, so the lock is not held while encoding. The paths
// "a|b.png" and "50%.png" become "a%7Cb.png|50%25.png".
std::string StudioSettings::storedSlidePictures() const {
    QStringList encoded;
    for (const QString &path : slidePictures())
        encoded << QString::fromUtf8(QUrl::toPercentEncoding(path));
    return encoded.join('|').toStdString();
}

// Splits before decoding, so an encoded "|" stays inside its path. Empty parts are skipped: an
// empty text gives an empty list, not one empty path.
void StudioSettings::restoreSlidePictures(const std::string &stored) {
    QStringList slides;
    for (const QString &encoded : QString::fromStdString(stored).split('|', Qt::SkipEmptyParts))
        slides << QUrl::fromPercentEncoding(encoded.toUtf8());
    setSlidePictures(slides);
}
