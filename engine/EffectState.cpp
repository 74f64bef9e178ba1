/*
 * Keeps the effect settings behind one mutex and turns mirror, subtitle and pendant changes into
 * commands for two sinks. A setter edits the state and sends its command under the lock, so
 * commands leave in the order of the changes, then unlocks and calls changed(). Larger values sit
 * behind pointers to const data: a change copies, edits and swaps the pointer, so a snapshot taken
 * earlier keeps its values. The mutex is not recursive, so a sink must not call back into this
 * object.
 */
#include "engine/EffectState.h"

#include <algorithm>

namespace {

const char *flagText(bool on) {
    return on ? "true" : "false";
}

// Valid kinds run from 0 to kPendantCount - 1; the pendant commands that change state ignore
// others without reporting a change.
bool validPendant(int kind) {
    return kind >= 0 && kind < PendantDefinitions::kPendantCount;
}

} // namespace

// The shared pointers start at default objects rather than null because the readers dereference
// them without a check. Later changes must keep them non-null.
EffectState::EffectState()
    : m_levels(std::make_shared<const std::map<std::string, int>>()),
      m_filters(std::make_shared<const std::vector<std::string>>()),
      m_subtitle(std::make_shared<const SubtitleSettings>()),
      m_pendants(std::make_shared<const PendantDefinitions>()) {}

// Nothing is replayed here: changes made while a sink is unset alter the stored state only, and
// their commands are not sent later.
void EffectState::setSinks(EffectSink effects, OverlaySink overlays) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_effects = std::move(effects);
    m_overlays = std::move(overlays);
}

void EffectState::setChangeHandler(ChangeHandler handler) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_onChange = std::move(handler);
}

// Outside the lock: a handler may read the state again.
void EffectState::changed() {
    ChangeHandler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Copied under the lock so that setChangeHandler() on another thread cannot replace the
        // function while it runs. A copy already taken can still be called once after the
        // replacement.
        handler = m_onChange;
    }
    if (handler)
        handler();
}

// All fields are read under one lock, so they belong to the same moment. The large values are
// shared by pointer, which keeps a call per frame cheap.
EffectSnapshot EffectState::snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    EffectSnapshot snapshot;
    snapshot.beautyLevels = m_levels;
    snapshot.filterNames = m_filters;
    snapshot.propIndex = m_prop;
    snapshot.propVariant = m_propVariant;
    snapshot.mirror = m_mirror;
    snapshot.subtitleOn = m_subtitleOn;
    snapshot.subtitle = m_subtitle;
    snapshot.pendants = m_pendants;
    snapshot.shownPendants = m_shownPendants;
    return snapshot;
}

void EffectState::setBeautyLevel(BeautyLevel level, int value) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Edits a copy, since a snapshot may still be reading the old map on another thread.
        auto levels = std::make_shared<std::map<std::string, int>>(*m_levels);
        (*levels)[beautylevels::keyOf(level).key] = value;
        m_levels = std::move(levels);
    }
    changed();
}

int EffectState::beautyLevel(BeautyLevel level) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_levels->find(beautylevels::keyOf(level).key);
    return found == m_levels->end() ? -1 : found->second;
}

// Erasing differs from storing 0: afterwards beautyLevel() gives -1 for this level.
void EffectState::clearBeautyLevel(BeautyLevel level) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto levels = std::make_shared<std::map<std::string, int>>(*m_levels);
        levels->erase(beautylevels::keyOf(level).key);
        m_levels = std::move(levels);
    }
    changed();
}

void EffectState::setFilter(const std::string &name) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The list is replaced, not extended, so it holds at most one name.
        m_filters = std::make_shared<const std::vector<std::string>>(1, name);
    }
    changed();
}

void EffectState::removeFilter(const std::string &name) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A name that is not the current one leaves everything as it is, and the early return also
        // skips the change handler.
        if (m_filters->empty() || m_filters->front() != name)
            return;
        m_filters = std::make_shared<const std::vector<std::string>>();
    }
    changed();
}

std::string EffectState::filter() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_filters->empty() ? std::string() : m_filters->front();
}

bool EffectState::hasFilter() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_filters->empty();
}

std::vector<std::string> EffectState::filters() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return *m_filters;
}

void EffectState::setProp(int index) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_prop = index;
    }
    changed();
}

int EffectState::prop() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_prop;
}

void EffectState::setMirror(const MirrorFlags &flags) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const MirrorFlags before = m_mirror;
        if (before == flags)
            return;
        m_mirror = flags;
        EffectCommand command;
        command.kind = EffectKind::Mirror;
        command.params = {{"dside", flagText(flags.dside)},
                          {"hflip", flagText(flags.hflip)},
                          {"vflip", flagText(flags.vflip)}};
        // The operation follows from the flags before and after. From none set, switching hflip on
        // gives Add; adding vflip then gives Update; clearing both gives Remove. Equal flags have
        // already returned above, so Add is not sent twice in a row.
        if (!flags.any())
            command.op = EffectOp::Remove;
        else if (!before.any())
            command.op = EffectOp::Add;
        else
            command.op = EffectOp::Update;
        if (m_effects)
            m_effects(command);
    }
    changed();
}

MirrorFlags EffectState::mirror() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mirror;
}

SubtitleSettings EffectState::subtitle() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return *m_subtitle;
}

bool EffectState::subtitleOn() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_subtitleOn;
}

void EffectState::setSubtitleOn(bool on) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Repeating the current value sends nothing, so Add and Remove alternate.
        if (on == m_subtitleOn)
            return;
        m_subtitleOn = on;
        if (m_effects)
            m_effects(m_subtitle->command(on ? EffectOp::Add : EffectOp::Remove));
    }
    changed();
}

// Common path of all subtitle edits: the edit runs on a private copy, which then replaces the
// shared one. The edit is called with the lock held, so it must touch only the settings it is
// given.
void EffectState::changeSubtitle(const std::function<void(SubtitleSettings &)> &edit) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto subtitle = std::make_shared<SubtitleSettings>(*m_subtitle);
        edit(*subtitle);
        m_subtitle = std::move(subtitle);
        // While the subtitle is hidden the edit is only stored; the Add sent by setSubtitleOn()
        // later carries the settings as they are then.
        if (m_subtitleOn && m_effects)
            m_effects(m_subtitle->command(EffectOp::Update));
    }
    changed();
}

void EffectState::setSubtitleFont(int index) {
    changeSubtitle([index](SubtitleSettings &s) { s.setSubtitleFont(index); });
}

void EffectState::setSubtitleSize(int index) {
    changeSubtitle([index](SubtitleSettings &s) { s.setSubtitleSize(index); });
}

void EffectState::setSubtitleMotion(int index) {
    changeSubtitle([index](SubtitleSettings &s) { s.setSubtitleMotion(index); });
}

void EffectState::setSubtitlePosition(int index) {
    changeSubtitle([index](SubtitleSettings &s) { s.setSubtitlePosition(index); });
}

void EffectState::setSubtitleAlpha(int index) {
    changeSubtitle([index](SubtitleSettings &s) {
        s.setSubtitleAlpha(index);
        s.setSubtitleColor(s.zimu_color_b, s.zimu_color_g, s.zimu_color_r);
        s.setSubtitleBackColor(s.zimu_bkcolor_b, s.zimu_bkcolor_g, s.zimu_bkcolor_r);
    });
}

void EffectState::setSubtitleColour(const QColor &colour) {
    changeSubtitle([&colour](SubtitleSettings &s) {
        // The colour setters take blue, green, red, the reverse of the usual order.
        s.setSubtitleColor(colour.blue(), colour.green(), colour.red());
    });
}

void EffectState::setSubtitleBackColour(const QColor &colour) {
    changeSubtitle([&colour](SubtitleSettings &s) {
        s.setSubtitleBackColor(colour.blue(), colour.green(), colour.red());
    });
}

void EffectState::setSubtitleText(const std::string &text) {
    changeSubtitle([&text](SubtitleSettings &s) { s.setSubtitleText(text); });
}

// Writes the member directly instead of through its setter, so applySubtitleSettings() has to run
// afterwards to bring the rest in line before the update is sent.
void EffectState::restoreSubtitleValue(int SubtitleSettings::*member, int value) {
    changeSubtitle([member, value](SubtitleSettings &s) {
        s.*member = value;
        s.applySubtitleSettings();
    });
}

PendantDefinitions::Definition EffectState::pendantDefinition(int kind, bool high) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pendants->definition(kind, high);
}

// Showing a pendant that is already on air sends Add again with the definition for the given size,
// for example after the output size changed.
void EffectState::showPendant(int kind, bool high) {
    if (!validPendant(kind))
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        OverlayCommand command;
        command.params = m_pendants->definition(kind, high);
        command.op = EffectOp::Add;
        command.name = PendantDefinitions::pendantName(kind);
        // insert() reports whether the kind was new, so a repeated show keeps its first place in
        // the order and adds no duplicate.
        if (m_shownPendants.insert(kind).second)
            m_pendantOrder.push_back(kind);
        if (m_overlays)
            m_overlays(command);
    }
    changed();
}

void EffectState::hidePendant(int kind) {
    if (!validPendant(kind))
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        OverlayCommand command;
        command.op = EffectOp::Remove;
        command.name = PendantDefinitions::pendantName(kind);
        m_shownPendants.erase(kind);
        // The set and the order list must change together, or pendantsOnAir() and the snapshot
        // would disagree. Hiding and showing again puts the pendant at the end of the order.
        m_pendantOrder.erase(std::remove(m_pendantOrder.begin(), m_pendantOrder.end(), kind),
                             m_pendantOrder.end());
        if (m_overlays)
            m_overlays(command);
    }
    changed();
}

void EffectState::movePendant(int kind, bool high, int posX, int posY) {
    if (!validPendant(kind))
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto pendants = std::make_shared<PendantDefinitions>(*m_pendants);
        // A reference into the new copy, so the two positions below land there and not in the
        // definitions that snapshots share.
        PendantDefinitions::Definition &definition = pendants->definition(kind, high);
        definition["pos_x"] = std::to_string(posX);
        definition["pos_y"] = std::to_string(posY);
        OverlayCommand command;
        command.params = definition;
        command.op = EffectOp::Update;
        command.name = PendantDefinitions::pendantName(kind);
        m_pendants = std::move(pendants);
        // A hidden pendant's new place is only stored; showPendant() reads it from m_pendants
        // later.
        if (m_overlays && m_shownPendants.count(kind) != 0)
            m_overlays(command);
    }
    changed();
}

std::vector<int> EffectState::pendantsOnAir() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pendantOrder;
}

std::string EffectState::movedPendantPlaces() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pendants->movedPlaces();
}
