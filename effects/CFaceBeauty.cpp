/*
 * Turns bundle files into library items and has the library draw them into camera frames. Init
 * starts the library, creates the filter item and fills slot 0; the prop slots are filled when
 * Render first needs them. A bundle travels from readBundle through the library to a handle in
 * m_items, while a failure ends in warnOnce and drawing goes on without that item. Handles and
 * failure marks belong to one renderer, but the handler and the list of files already warned about
 * are shared by all. Init has to come before Render, which draws nothing while the slot table is
 * empty.
 */
#include "effects/CFaceBeauty.h"

#include "effects/BeautyLevels.h"
#include "effects/EffectCatalogues.h"
#include "platform/Log.h"

#include <funama.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

namespace {

const char kLoadedLine[] = "load prop data.";
const char kFailedLine[] = "load prop data failed.";

// Guards g_warningHandler, both while it is replaced and while it runs.
std::mutex g_warningLock;
std::function<void(const std::string &)> g_warningHandler;

} // namespace

CFaceBeauty::CFaceBeauty() = default;

CFaceBeauty::~CFaceBeauty() = default;

bool CFaceBeauty::readBundle(const std::string &file, std::vector<char> &bytes) {
    std::ifstream in(std::string(EffectCatalogues::kBundleFolder) + file,
                     std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    // The stream was opened at its end, so the position is the file size. A failed tellg gives -1
    // and is turned away together with an empty file.
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    // A read shorter than `size` sets the stream's fail state, so true means that the whole file
    // is in `bytes`.
    return static_cast<bool>(in);
}

// The log line is written at every call, the warning only once per file. A later renderer that
// fails on the same bundle therefore adds a log line but no second warning.
void CFaceBeauty::reportMissing(const std::string &file, bool printLine) {
    if (printLine)
        writeLog(kFailedLine);
    warnOnce(file, platform::fillTemplate(kMissingBundleText,
                                          {std::string(EffectCatalogues::kBundleFolder) + file}));
}

void CFaceBeauty::reportTrackerUnusable(const std::string &reason) {
    const std::string path =
        std::string(EffectCatalogues::kBundleFolder) + EffectCatalogues::kTrackerBundle;
    writeLog("face tracker " + path + " refused: " + reason);
    warnOnce(EffectCatalogues::kTrackerBundle,
             platform::fillTemplate(kTrackerUnusableText, {path}));
}

void CFaceBeauty::warnOnce(const std::string &file, const std::string &text) {
    // Ending the process here would cut a running stream and lose a running recording, so
    // the renderer goes on without the item and says once which file is at fault.
    static std::mutex lock;
    static std::set<std::string> warned;
    {
        // This lock ends before the handler is called. The file is marked even if no handler is
        // set yet, so a handler installed later is not told about it.
        std::lock_guard<std::mutex> guard(lock);
        if (!warned.insert(file).second)
            return;
    }
    // Held during the call, so setWarningHandler waits for a running handler to finish. The
    // handler must not call setWarningHandler itself, as this mutex is not recursive.
    std::lock_guard<std::mutex> guard(g_warningLock);
    if (g_warningHandler)
        g_warningHandler(text);
    else
        writeLog(text);
}

void CFaceBeauty::setWarningHandler(std::function<void(const std::string &)> handler) {
    std::lock_guard<std::mutex> guard(g_warningLock);
    g_warningHandler = std::move(handler);
}

void CFaceBeauty::Init(int width, int height) {
    m_width = width;
    m_height = height;

    std::vector<char> bytes;
    if (!readBundle(EffectCatalogues::kTrackerBundle, bytes)) {
        reportTrackerUnusable("the file cannot be read");
    } else if (fuSetup(bytes.data(), nullptr, static_cast<int>(bytes.size())) != FU_OK) {
        // Zeroed first, so `reason` is a valid empty string even if no text is written into it.
        char reason[256] = {0};
        fuGetLastError(reason, sizeof reason);
        reportTrackerUnusable(reason);
    }
    // Swapping with an empty vector gives the memory back now; clear() would keep the capacity.
    std::vector<char>().swap(bytes);

    // 0 means "not loaded". Both vectors must have the same length, because LoadItem checks a slot
    // against m_items only and then indexes m_failed with it.
    m_items.assign(kSlotCount, 0);
    m_failed.assign(kSlotCount, false);

    if (readBundle(EffectCatalogues::kFilterBundle, bytes)) {
        writeLog(kLoadedLine);
        m_filterItem = fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
        if (m_filterItem <= 0) {
            m_filterItem = 0;
            reportMissing(EffectCatalogues::kFilterBundle, true);
        }
    } else {
        reportMissing(EffectCatalogues::kFilterBundle, true);
    }
    std::vector<char>().swap(bytes);

    // Must follow the two assigns: with empty vectors slot 0 would count as out of range and
    // nothing would load.
    LoadItem(0);

    const int beauty = m_items[0];
    fuItemSetParamd(beauty, "is_opengl_es", 0);
    fuItemSetParamd(beauty, "color_level", 0);
    fuItemSetParamd(beauty, "red_level", 0);
    fuItemSetParamd(beauty, "blur_level", 0);
    fuItemSetParamd(beauty, "cheek_thinning", 0);
    fuItemSetParamd(beauty, "eye_enlarging", 0);
    fuItemSetParamd(beauty, "face_shape_level", 1.0);
    fuItemSetParamd(m_filterItem, "filter_level", 1.0);

    m_frameNumber = 1;
}

void CFaceBeauty::LoadItem(int slot) {
    if (slot < 0 || slot >= static_cast<int>(m_items.size()) || m_items[slot] != 0 ||
        m_failed[slot])
        return;
    // Not null as long as kSlotCount does not exceed kBundleCount (both are 14).
    const char *file = EffectCatalogues::bundleFile(slot);
    std::vector<char> bytes;
    if (!readBundle(file, bytes)) {
        m_failed[slot] = true;
        reportMissing(file, true);
        return;
    }
    // Logged once the bytes are read, before the item exists, so a damaged bundle leaves both this
    // line and the failure line.
    writeLog(kLoadedLine);
    const int handle = fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
    // Only positive handles are stored, which keeps 0 free as the mark of an empty slot.
    if (handle <= 0) {
        m_failed[slot] = true;
        reportMissing(file, true);
        return;
    }
    m_items[slot] = handle;
}

int CFaceBeauty::itemHandle(int slot) const {
    return slot >= 0 && slot < static_cast<int>(m_items.size()) ? m_items[slot] : 0;
}

bool CFaceBeauty::copyName(const std::string &name) {
    if (name.size() > kNameLimit)
        return false;
    // The extra byte is the terminator: a name of 19 bytes fills the 20 of m_name. A refused name
    // leaves the previous content in place.
    std::memcpy(m_name, name.c_str(), name.size() + 1);
    return true;
}

void CFaceBeauty::Render(FrameBuffer *frame, const std::map<std::string, int> &levels,
                         const std::vector<std::string> &filterNames, int propIndex,
                         int companion) {
    (void)companion;
    // Three places are enough: the filter item, the beauty item and one prop.
    int list[3] = {m_filterItem, 0, 0};
    int count = 1;
    if (levels.empty() && filterNames.empty() && propIndex == 0)
        return;
    if (frame == nullptr || !*frame || m_items.empty())
        return;

    if (!levels.empty() || !filterNames.empty()) {
        // Levels are divided by 100 on the way to the library, so a stored blur_level of 250
        // arrives as 2.5.
        const int beauty = m_items[0];
        list[count++] = beauty;
        // std::map already runs in ascending name order.
        for (const auto &level : levels) {
            // Longer names come only from a hand-edited settings file and name no parameter.
            if (copyName(level.first))
                fuItemSetParamd(beauty, m_name,
                                static_cast<double>(level.second) / beautylevels::kScale);
        }
        // Only the first filter name counts. m_name still holds the last level's key here, so the
        // default has to be copied over it when there is no usable name.
        if (filterNames.empty() || !copyName(filterNames.front()))
            copyName(EffectCatalogues::kDefaultFilterName);
        fuItemSetParams(beauty, "filter_name", m_name);
    }

    // Prop indices outside the table (a hand-edited settings file) draw no prop.
    if (propIndex > 0 && propIndex < kSlotCount) {
        // A slot marked as failed also comes through here on each frame, but LoadItem returns
        // before it touches the file.
        if (m_items[propIndex] != 0)
            list[count++] = m_items[propIndex];
        else
            LoadItem(propIndex); // drawn from the next frame on
    }

    fuRenderItems(0, frame->get(), m_width, m_height, m_frameNumber, list, count);
}
