/*
 * Runs one recording at a time on a worker thread and copies the finished file out on a second
 * one. startRecord resets the state and launches the recording thread, which names the file,
 * creates a codec handle and stays in the library's exec until the recording ends. stopRecord
 * raises the stop flag and closes the handle; both live under m_mutex, so the two threads agree on
 * who acts. finishSave waits for the recording thread's flag to fall before it touches the file.
 */
#include "engine/Recorder.h"

#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ThreadName.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

// The log handler gets only the text and no user pointer, so the recorder to inform is kept here.
// The one constructed last takes over.
Recorder *g_loggingRecorder = nullptr;

void logFromCodecLibrary(const char *line) {
    writeLog(std::string("FlashX: ") + line);
    if (g_loggingRecorder)
        g_loggingRecorder->rememberLibraryLine(line);
}

} // namespace

Recorder::Recorder(const CodecLibrary &library, Hooks hooks)
    : m_library(library), m_hooks(std::move(hooks)),
      m_random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) {
    const CodecEntryPoints &entry = m_library.entryPoints();
    if (entry.setLogHandler) {
        // Set before the handler is installed, and both before startup, so lines logged during
        // startup already reach this object.
        g_loggingRecorder = this;
        entry.setLogHandler(logFromCodecLibrary);
    }
    if (entry.startup) {
        entry.startup(this);
    }
}

// The order matters: a save step may itself be polling for the recording to end, so the recording
// is stopped and joined first. Destroying a std::thread that is still joinable would terminate the
// program.
Recorder::~Recorder() {
    stopRecord();
    waitForRecordingEnd();
    // The recording is the user's: a copy still running is waited for.
    if (m_storeThread.joinable())
        m_storeThread.join();
    // A recorder constructed later may have taken the pointer over; then it stays.
    if (g_loggingRecorder == this)
        g_loggingRecorder = nullptr;
}

void Recorder::rememberLibraryLine(const char *line) {
    std::lock_guard<std::mutex> lock(m_linesMutex);
    m_lastLibraryLine = line;
    // The library's own lines say what went wrong first; FFmpeg's ("[aac] ...") are what
    // closing the encoders after that failure says, and would hide it.
    if (m_firstLibraryLine.empty() && line[0] != '[')
        m_firstLibraryLine = line;
}

// Results are compared as negative errno values. With any other result, an empty first line and a
// last line "[aac] x" give "[aac] x".
std::string Recorder::failureText(int result, const std::string &firstLine,
                                  const std::string &lastLine) {
    if (result == -ENOSPC || result == -EDQUOT)
        return kDiskFullText;
    if (result == -EFBIG)
        return kFileTooLargeText;
    return firstLine.empty() ? lastLine : firstLine;
}

Recorder::Arguments Recorder::buildArguments(const std::string &inputSpec,
                                             const std::string &outputPath) {
    return record::buildArguments(inputSpec, outputPath);
}

// Numbers are not padded: 5 March 2024, 09:07:02 with random 123 gives "2024_3_5_9_7_2_123", so
// names do not sort by time. tm_year counts from 1900 and tm_mon from 0.
std::string Recorder::formatTimestampName(const std::tm &localTime, int random) {
    char name[64];
    std::snprintf(name, sizeof name, "%d_%d_%d_%d_%d_%d_%d", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec, random);
    return name;
}

std::string Recorder::makeTimestampName() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The generator and the stored name are shared by the recording thread and callers of snap or
    // beginSave. The mutex is not recursive, so no caller may hold it already.
    std::lock_guard<std::mutex> lock(m_mutex);
    const int random = static_cast<int>(m_random() % 32768u);
    m_timestampName = formatTimestampName(local, random);
    return m_timestampName;
}

int Recorder::startRecord() {
    // A second recording would take over the handle and leave the first one running; a
    // stopped one may still be finishing its file. Either way the caller asks again later.
    if (m_threadRunning)
        return -1;
    // The flag has fallen but the old thread may still be in its ended hook. It must be joined,
    // because assigning to a joinable std::thread terminates the program.
    waitForRecordingEnd();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = false;
        m_codecHandle = 0;
        m_lastResult = 1;
    }
    {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        m_lastLibraryLine.clear();
        m_firstLibraryLine.clear();
    }
    // Both flags go up before the thread exists. Raised afterwards, they could overwrite the false
    // a quickly failing thread had already written, and the recorder would look busy for good.
    m_recording = true;
    m_recordStartMs = QDateTime::currentMSecsSinceEpoch();
    m_threadRunning = true;
    m_thread = std::thread(&Recorder::recordingThread, this);
    // The snapshot's result is dropped: a missing cover does not fail the recording.
    snap();
    return 0;
}

int Recorder::stopRecord() {
    if (!m_recording) {
        return 0;
    }
    int handle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A stop that comes before the thread has its handle is kept for the thread to see.
        m_stopRequested = true;
        handle = m_codecHandle;
    }
    // Closed after m_mutex is released, since onRecordingRuns takes the same mutex. A handle of 0
    // means none is created yet, and the flag set above keeps the thread from creating one.
    if (handle > 0 && m_library.entryPoints().closeCodec) {
        m_library.entryPoints().closeCodec(handle);
    }
    m_recording = false;
    return 0;
}

void Recorder::recordingThread() {
    platform::nameThisThread("vh-recorder");
    const std::string videoFolder = platform::videoFolder();
    platform::makeDirectoryChain(videoFolder);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recordingFolder = videoFolder;
    }
    const std::string name = makeTimestampName();
    // The file is written beside the diagnostic log and moved out by the save step.
    const std::string folder = platform::logFolder();
    // The parts are joined as they are, so the folder must end with a separator.
    const std::string path = folder + name + ".mp4";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recordingFolder = folder;
        m_recordingPath = path;
    }
    platform::makeDirectoryChain(folder);
    const std::string mic = m_hooks.micName ? m_hooks.micName() : std::string();
    const std::string inputSpec = record::kVideoInputPrefix + mic;
    writeLog("start luxiang");
    const Arguments arguments = buildArguments(inputSpec, path);
    // These pointers refer into arguments, which has to outlive the exec call below.
    const char *argv[kArgumentCount];
    for (int i = 0; i < kArgumentCount; ++i) {
        argv[i] = arguments[i].c_str();
    }
    const CodecEntryPoints &entry = m_library.entryPoints();
    int handle = 0;
    {
        // Checking the flag and publishing the handle form one step under the lock. A stop
        // therefore either prevents the creation or finds the handle to close.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopRequested && entry.createCodec) {
            handle = entry.createCodec();
            m_codecHandle = handle;
        }
    }
    // Stays -1 when exec is not called, for instance after a stop that came before the handle was
    // created.
    int result = -1;
    if (handle > 0 && entry.exec) {
        result = entry.exec(handle, kArgumentCount, argv, &Recorder::onRecordingRuns);
    }
    bool stopped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        stopped = m_stopRequested;
    }
    if (!stopped) {
        // The recording ended by itself (it failed): nothing is recording any more.
        m_recording = false;
    }
    if (result < 0 && !stopped) {
        // The library has logged why; this marks that the recording did not run to a stop.
        writeLog("luxiang failed: " + std::to_string(result));
    }
    writeLog("luxiang  stop");
    // Positive results are stored as 0; negative ones are kept, even after a requested stop.
    m_lastResult = result < 0 ? result : 0;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        reason = failureText(result, m_firstLibraryLine, m_lastLibraryLine);
    }
    if (result < 0 && !stopped)
        writeLog("luxiang failed because: " + reason);
    // Lowered before the hook runs, because finishSave polls it and startRecord refuses while it
    // is set. The thread still has to be joined afterwards.
    m_threadRunning = false;
    // Only a requested stop counts as Stopped; a run that ends unasked is reported as Failed even
    // with result 0.
    if (m_hooks.ended)
        m_hooks.ended(stopped ? RecordingEnd::Stopped : RecordingEnd::Failed, reason);
}

QDateTime Recorder::recordStart() const {
    return QDateTime::fromMSecsSinceEpoch(m_recordStartMs);
}

int Recorder::startRecording() {
    // The save step still copies the last recording, whose name a new one would take over.
    if (m_storing)
        return -1;
    writeLog("record work start:");
    if (m_threadRunning)
        return -1;
    const int result = startRecord();
    // The hook comes after startRecord has returned, so the cover snapshot has been tried by then.
    if (result == 0 && m_hooks.started)
        m_hooks.started();
    return result;
}

bool Recorder::microphonePresent() {
    return m_hooks.micName && !m_hooks.micName().empty();
}

void Recorder::stopRecording() {
    writeLog("record work  stop");
    stopRecord();
}

// Makes a fresh time stamp on each call, so the proposal differs from the name the file was
// recorded under.
QString Recorder::proposedRecordingName() {
    return QString::fromStdString(beginSave());
}

QString Recorder::recordingPath() const {
    return QString::fromStdString(recordingFile());
}

void Recorder::storeRecording(const QString &target) {
    if (m_storing)
        return;
    // The previous copy's thread must be joined before m_storeThread can be assigned again.
    joinEndedStore();
    // Raised before the thread starts, so a second save or a new recording is turned away at once.
    m_storing = true;
    m_storeThread = std::thread([this, chosen = target.toStdString()] {
        platform::nameThisThread("vh-store-record");
        const StoreResult result = finishSave(chosen, [this](int percent) {
            if (m_hooks.storeProgress)
                m_hooks.storeProgress(percent);
        });
        // Lowered before the stored hook, so a listener already sees storing() as false.
        m_storing = false;
        if (m_hooks.stored)
            m_hooks.stored(result);
    });
}

// The flag falls before the stored hook returns, so this join can wait for that hook. Called from
// inside the hook, it would have the thread join itself.
void Recorder::joinEndedStore() {
    if (!m_storing && m_storeThread.joinable())
        m_storeThread.join();
}

int Recorder::onRecordingRuns(int handle, void *user) {
    // The user pointer is the one given to startup in the constructor.
    Recorder *recorder = static_cast<Recorder *>(user);
    if (!recorder) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(recorder->m_mutex);
    // Only while no stop came in the meantime: a late callback must not revive the flag.
    if (!recorder->m_stopRequested) {
        recorder->m_recording = true;
    }
    return 0;
}

int Recorder::snap() {
    const std::string folder = platform::snapshotFolder();
    platform::makeDirectoryChain(folder);
    // makeTimestampName locks m_mutex itself, so it runs before the block below takes it.
    const std::string path = folder + makeTimestampName() + ".jpg";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_snapshotFolder = folder;
        m_snapshotPath = path;
    }
    const int result = m_hooks.snapToFile ? m_hooks.snapToFile(path) : -1;
    writeLog(result == 0 ? std::string("snap succefully") : "snap failed: " + path);
    return result == 0 ? 0 : -1;
}

void Recorder::waitForRecordingEnd() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::string Recorder::beginSave() {
    writeLog("start  store   video");
    return makeTimestampName() + ".mp4";
}

StoreResult Recorder::finishSave(const std::string &target, const StoreProgress &progress) {
    // Polls instead of joining, since this may run on the save thread and only the thread that
    // starts recordings may join.
    while (m_threadRunning)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    const StoreResult result = ::storeRecording(recordingFile(), target, progress);
    writeLog(target);
    if (result.outcome == StoreOutcome::Failed) {
        writeLog("store failed (" + result.reason + "); the recording stays at " + result.location);
    }
    writeLog("stop  store  video");
    return result;
}

// Holds the latest name made for a recording, a snapshot or a save proposal, whichever came last.
std::string Recorder::timestampName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timestampName;
}

std::string Recorder::recordingFolder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordingFolder;
}

std::string Recorder::recordingFile() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recordingPath;
}

std::string Recorder::snapshotFolder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_snapshotFolder;
}

std::string Recorder::snapshotPath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_snapshotPath;
}

int Recorder::codecHandle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_codecHandle;
}
