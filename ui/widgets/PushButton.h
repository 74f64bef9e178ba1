#pragma once
// An image button for tabs and tool bars. A press shows the pressed picture, which stays until
// the owner calls setNormal(): a tab group or tool bar decides when a button is released.
#include "ui/widgets/ImageButtonArt.h"

#include <QPushButton>

class PushButton : public QPushButton {
    Q_OBJECT
public:
    enum State : int { Normal = 0, Hover = 1, Pressed = 2 };

    PushButton(QString base, QWidget *parent = nullptr);

    int state() const { return m_state; }
    QString base() const { return m_art.base(); }

public slots:
    void setPressed();
    void setNormal();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setState(int state);

    ImageButtonArt m_art;
    int m_state = Normal;
};
