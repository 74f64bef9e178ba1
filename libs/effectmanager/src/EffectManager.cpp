#include "EffectManager.h"

#include "FrameRows.h"
#include "MirrorFilter.h"
#include "OverlayFilter.h"
#include "PictureCache.h"
#include "TextFilter.h"

#include <algorithm>

namespace EM {

namespace {

// Drawing rank of each type: the mirror acts on the camera picture only, so text and
// pendants drawn after it stay readable and in place.
constexpr int kMirrorRank = 0;

int rankOf(const std::string &type) {
    if (type == "MirrorFilter")
        return kMirrorRank;
    if (type == "TextFilter")
        return 1;
    if (type == "OverlayFilter")
        return 2;
    return -1;
}

std::unique_ptr<IFilter> makeFilter(int rank, const ParamMap &params) {
    switch (rank) {
    case 0:
        return std::make_unique<MirrorFilter>(params);
    case 1:
        return std::make_unique<TextFilter>(params);
    case 2:
        return std::make_unique<OverlayFilter>(params);
    default:
        return nullptr;
    }
}

} // namespace

// The picture cache is made first so that it outlives the manager: overlays being destroyed at
// exit may still have a loader finishing its last picture.
EffectManager::EffectManager() {
    PictureCache::instance();
}
EffectManager::~EffectManager() = default;

bool EffectManager::AddFilter(const std::string &name, const std::string &type,
                              const ParamMap &params) {
    const int rank = rankOf(type);
    if (rank < 0 || name.empty())
        return false;
    std::unique_ptr<IFilter> filter;
    try {
        filter = makeFilter(rank, params);
    } catch (...) {
        return false;
    }
    if (!filter)
        return false;
    DelFilter(name);
    // After the last filter of the same or an earlier rank.
    auto place = std::find_if(m_entries.begin(), m_entries.end(),
                              [rank](const Entry &entry) { return entry.rank > rank; });
    try {
        m_entries.insert(place, Entry{name, rank, std::move(filter)});
    } catch (...) {
        return false;
    }
    return true;
}

bool EffectManager::DelFilter(const std::string &name) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&name](const Entry &entry) { return entry.name == name; });
    if (found == m_entries.end())
        return false;
    m_entries.erase(found);
    return true;
}

IFilter *EffectManager::Ref(const std::string &name) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&name](const Entry &entry) { return entry.name == name; });
    return found == m_entries.end() ? nullptr : found->filter.get();
}

bool EffectManager::DoFilter(EffectImage &image) {
    if (!isDrawable(image))
        return false;
    drawFrom(0, image);
    return true;
}

void EffectManager::drawFrom(std::size_t first, EffectImage &image) {
    for (std::size_t i = first; i < m_entries.size(); ++i) {
        try {
            m_entries[i].filter->Draw(image);
        } catch (...) {
            // A filter that fails leaves the frame as it was drawn so far; the others still run.
        }
    }
}

bool EffectManager::StartsWithLeftRightTurn() const {
    return !m_entries.empty() && m_entries.front().rank == kMirrorRank &&
           static_cast<const MirrorFilter &>(*m_entries.front().filter).startsWithLeftRightTurn();
}

bool EffectManager::DoFilterTurned(EffectImage &image) {
    if (!isDrawable(image))
        return false;
    if (StartsWithLeftRightTurn()) {
        static_cast<MirrorFilter &>(*m_entries.front().filter).drawAfterLeftRightTurn(image);
        drawFrom(1, image);
        return true;
    }
    MirrorFilter undo({});
    undo.turnLeftRight(image);
    drawFrom(0, image);
    return true;
}

std::vector<std::string> EffectManager::Names() const {
    std::vector<std::string> names;
    for (const Entry &entry : m_entries)
        names.push_back(entry.name);
    return names;
}

void EffectManager::Clear() {
    m_entries.clear();
}

} // namespace EM
