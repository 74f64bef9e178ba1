#pragma once
// The studio's message box: a frameless card with a message and one confirm button that closes
// it. It can be dragged anywhere by its body.
#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

class message_widget : public QDialog {
    Q_OBJECT
public:
    message_widget(QString text, QWidget *parent = nullptr);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    QString m_backgroundPath;
    bool m_pressed = false;
    int m_offsetX = 0;
    int m_offsetY = 0;
    QPixmap m_background;
};
