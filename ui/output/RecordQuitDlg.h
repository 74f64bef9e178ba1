#pragma once
// The question asked before quitting while a recording runs: quit (the recording stops and is
// kept) or go on recording.
#include "ui/widgets/ArtDialog.h"
#include <QPixmap>

class RecordQuitDlg : public ArtDialog {
    Q_OBJECT
public:
    explicit RecordQuitDlg(const QString &videoFolder, QWidget *parent = nullptr);

private:
};
