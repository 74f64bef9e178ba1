#pragma once
// An image button that lights up under the cursor; a press does not change its picture.
#include "ui/widgets/ImageButtonArt.h"

#include <QPushButton>

class ClickButton : public QPushButton {
    Q_OBJECT
public:
    enum State : int { Normal = 0, Hover = 1 };

    ClickButton(QString base, QWidget *parent = nullptr);

    int state() const { return m_state; }
    QString base() const { return m_art.base(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setState(int state);

    ImageButtonArt m_art;
    int m_state = Normal;
};
