#pragma once
// The face-beauty renderer over the face-effects library: starts the library, turns bundle
// files into library items and draws beauty, colour filter and the chosen prop into each
// camera frame in place. One renderer lives for one run of the camera loop, on its thread.
#include "capture/FrameBuffer.h"
#include "platform/TranslationMark.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CFaceBeauty {
public:
    // What the warning handler is told (templates of platform::fillTemplate): a missing or
    // broken effect bundle (%1 its path), the face tracker's bundle unusable (%1 its path).
    static constexpr const char *kMissingBundleText = QT_TRANSLATE_NOOP(
        "EngineMessage", "美颜资源文件缺失或已损坏：%1\n相关的美颜效果将不可用，请重新安装程序。");
    static constexpr const char *kTrackerUnusableText = QT_TRANSLATE_NOOP(
        "EngineMessage", "人脸跟踪资源文件缺失或已损坏：%1\n摄像头照常工作，但人脸特效"
                         "（瘦脸、大眼和道具）将不可用，请重新安装程序。");

    static constexpr int kSlotCount = 14; // slot 0 beauty item, 1..13 props
    static constexpr std::size_t kNameLimit = 19;

    // Where a missing or damaged bundle is reported (once per file), for every renderer of the
    // process. Without a handler the report goes to the diagnostic log only.
    static void setWarningHandler(std::function<void(const std::string &)> handler);

    CFaceBeauty();
    // Releases the renderer's own memory only; the library's items are released by the loop
    // (fuDestroyAllItems) before the renderer goes.
    virtual ~CFaceBeauty();

    // Starts the library and loads the tracker, the filter item and the beauty item.
    void Init(int width, int height);

    // Draws into `frame` (width x height of Init). levels and filterNames are the loop's copies
    // of the engine's; companion is accepted and not used. With no level, no filter name and
    // no prop the frame is left exactly as it is and the library is not called.
    void Render(FrameBuffer *frame, const std::map<std::string, int> &levels,
                const std::vector<std::string> &filterNames, int propIndex, int companion);

    // Loads the item of a slot unless it is loaded, or could not be loaded, already.
    void LoadItem(int slot);

    int itemHandle(int slot) const;
    int filterItem() const { return m_filterItem; }

private:
    // Reads "assets/<file>" whole; false when it cannot be opened or is empty.
    static bool readBundle(const std::string &file, std::vector<char> &bytes);
    // The fallback for a bundle that cannot be used: the console line, and a message box
    // naming the file, shown once per file for the life of the process.
    static void reportMissing(const std::string &file, bool printLine);
    // A tracker bundle that is missing or refused: the reason goes to the log, and the
    // warning says the camera goes on without the effects that follow a face.
    static void reportTrackerUnusable(const std::string &reason);
    // Hands `text` to the warning handler the first time `file` is reported.
    static void warnOnce(const std::string &file, const std::string &text);
    // Copies a name into the fixed buffer; false when it is longer than kNameLimit.
    bool copyName(const std::string &name);

    std::vector<int> m_items;
    std::vector<bool> m_failed;
    int m_filterItem = 0;
    int m_width = 0;
    int m_height = 0;
    int m_frameNumber = 0;
    char m_name[kNameLimit + 1] = {0};
};
