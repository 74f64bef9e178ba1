#pragma once
// The question asked before quitting while a recording runs: quit (the recording stops and is
// kept) or go on recording.
#include <QDialog>
#include <QPixmap>

class RecordQuitDlg : public QDialog {
    Q_OBJECT
public:
    explicit RecordQuitDlg(const QString &videoFolder, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_background;
    bool m_pressed = false;
    QPoint m_offset;
};
