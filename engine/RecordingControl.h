#pragma once
// The commands the record flow gives the recording: start, stop, the save step. Recorder is the
// one real owner; window tests fake it. recordingStarted, recordingEnded, storeProgress and
// recordingStored report what follows.
#include <QDateTime>
#include <QString>

class RecordingControl {
public:
    virtual ~RecordingControl() = default;

    // True from a start until the recorder library has stopped writing.
    virtual bool recording() const = 0;
    virtual QDateTime recordStart() const = 0;
    // 0, or -1 while a recording runs, the previous one is still finishing its file, or a save
    // step copies one.
    virtual int startRecording() = 0;
    // False when there is no sound input: a recording started now would be silent.
    virtual bool microphonePresent() = 0;
    virtual void stopRecording() = 0;
    // The file name to propose for the finished recording ("<time stamp>.mp4").
    virtual QString proposedRecordingName() = 0;
    // Copies the finished recording to the target on a worker (an empty target discards it).
    virtual void storeRecording(const QString &target) = 0;
    virtual bool storing() const = 0;
    // Where the recording is written while it runs.
    virtual QString recordingPath() const = 0;
};
