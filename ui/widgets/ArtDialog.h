#pragma once
// A frameless dialog that wears one picture of the art as its whole background and moves with
// the mouse held anywhere on it. It floats above the studio as a tool window.
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>

class QPushButton;

class ArtDialog : public QDialog {
    Q_OBJECT
public:
    ArtDialog(const QString &backgroundPath, QWidget *parent = nullptr);

protected:
    // Takes effect at the next paint.
    void setBackgroundPath(const QString &path);
    // A button of this dialog drawn by a style sheet of pictures, with the pointing cursor.
    QPushButton *imageButton(const char *name, QSize size, const char *styleSheet);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_backgroundPath;
    QPixmap m_background; // loaded on first paint, at the screen's pixel ratio
    bool m_pressed = false;
    QPoint m_offset;
};
