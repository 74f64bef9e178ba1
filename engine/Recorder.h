#pragma once
// Recording and the cover snapshot: hands the recorder library the argument vector on a
// thread of its own, stops it, names files by time stamp and stores the finished recording on a
// thread of its own. It owns the recording flag and the start time.
#include "engine/CodecLibrary.h"
#include "engine/EngineListener.h"
#include "engine/RecordArguments.h"
#include "engine/RecordingControl.h"
#include "engine/RecordingStore.h"
#include "platform/TranslationMark.h"

#include <array>
#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

class Recorder : public RecordingControl {
public:
    static constexpr int kArgumentCount = record::kArgumentCount;
    using Arguments = record::Arguments;

    struct Hooks {
        // The microphone's name as UTF-8 (the sound inputs' lookup); may be empty.
        std::function<std::string()> micName;
        // Saves the output picture to a file. 0 or -1.
        std::function<int(const std::string &path)> snapToFile;
        // Called on the thread that started the recording, once it runs.
        std::function<void()> started;
        // Called on the recording thread as its last step: how it ended and, when it ended by
        // itself, why (failureText).
        std::function<void(RecordingEnd how, const std::string &reason)> ended;
        // Called on the save step's thread: the copy's way there, then its result.
        std::function<void(int percent)> storeProgress;
        std::function<void(const StoreResult &result)> stored;
    };

    // Hands this object to the library as the user pointer that comes back with the "recording
    // runs" callback, and sends the library's log lines to the diagnostic log.
    Recorder(const CodecLibrary &library, Hooks hooks);
    // Ends a running recording and waits for its thread and for a save step still copying.
    ~Recorder() override;
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // --- RecordingControl ---------------------------------------------------------------------
    bool recording() const override { return m_recording; }
    QDateTime recordStart() const override;
    int startRecording() override;
    bool microphonePresent() override;
    void stopRecording() override;
    QString proposedRecordingName() override;
    void storeRecording(const QString &target) override;
    bool storing() const override { return m_storing; }
    QString recordingPath() const override;
    // Joins the save step's thread once it has ended (GUI thread).
    void joinEndedStore();

    // Starts the recording thread, then saves the cover snapshot. 0, or -1 while a recording
    // is still running or the previous one is still finishing its file.
    int startRecord();
    // Asks the library to end the running recording. Always 0.
    int stopRecord();
    // "year_month_day_hour_minute_second_random" in local time; also kept in timestampName().
    std::string makeTimestampName();
    // Saves the cover snapshot into the Documents folder's TorvaneZhuShou/Pic. The result of
    // the snapshot: 0, or -1 when it could not be saved.
    int snap();

    // Save step, first half: logs the start and returns the file name to propose.
    std::string beginSave();
    // Save step, second half, with the chosen path (empty when the dialog was cancelled). Waits
    // for the recording's file to be finished first; may run on any thread.
    StoreResult finishSave(const std::string &target, const StoreProgress &progress = nullptr);
    // Joins the recording thread (the library ends it within a second of a stop). Only the
    // thread that starts recordings may call it.
    void waitForRecordingEnd();
    // True from the start of a recording until its thread has finished the file.
    bool threadRunning() const { return m_threadRunning; }

    std::string timestampName() const;
    std::string recordingFolder() const;
    // Where the recording is written while it runs.
    std::string recordingFile() const;
    std::string snapshotFolder() const;
    std::string snapshotPath() const;
    int codecHandle() const;
    // Result of the library for the last recording that ended (1 while none has ended).
    int lastResult() const { return m_lastResult.load(); }

    static Arguments buildArguments(const std::string &inputSpec, const std::string &outputPath);
    static std::string formatTimestampName(const std::tm &localTime, int random);

    // The library's log lines pass through here so a failed recording can say why.
    void rememberLibraryLine(const char *line);
    // Why a recording failed, for the user: a file that could not grow (the library's result
    // -ENOSPC, -EDQUOT, -EFBIG) in plain words, otherwise the library's first line of its own
    // (the last line when it wrote none).
    static std::string failureText(int result, const std::string &firstLine,
                                   const std::string &lastLine);
    static constexpr const char *kDiskFullText =
        QT_TRANSLATE_NOOP("EngineMessage", "磁盘空间不足，录制已停止");
    static constexpr const char *kFileTooLargeText =
        QT_TRANSLATE_NOOP("EngineMessage", "录像文件超过了系统允许的大小，录制已停止");

private:
    static int onRecordingRuns(int handle, void *user);
    void recordingThread();

    const CodecLibrary &m_library;
    Hooks m_hooks;
    std::thread m_thread;
    std::atomic<bool> m_recording{false};
    std::atomic<qint64> m_recordStartMs{0};
    std::thread m_storeThread;
    std::atomic<bool> m_storing{false};

    mutable std::mutex m_mutex; // guards the fields below, up to the library's lines
    bool m_stopRequested = false;
    int m_codecHandle = 0;
    std::string m_timestampName;
    std::string m_recordingFolder;
    std::string m_recordingPath;
    std::string m_snapshotFolder;
    std::string m_snapshotPath;
    std::minstd_rand m_random;
    std::atomic<int> m_lastResult{1};
    std::atomic<bool> m_threadRunning{false};

    // The library's log lines have a lock of their own: the library may log from inside any of
    // its calls, some of which are made while m_mutex is held.
    std::mutex m_linesMutex;
    std::string m_lastLibraryLine;  // guarded by m_linesMutex
    std::string m_firstLibraryLine; // guarded by m_linesMutex
};
