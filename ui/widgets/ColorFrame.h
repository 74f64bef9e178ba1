#pragma once
// A colour swatch: a click opens the colour picker, and a chosen colour becomes the swatch's
// colour and is announced (clickSignal); its owner applies it. A cancelled picker changes
// nothing. Space or Return opens the picker as a click does.
#include <QColor>
#include <QFrame>

#include <functional>

class ColorFrame : public QFrame {
    Q_OBJECT
public:
    enum Kind : int { None = 0, TextColor = 1, BackColor = 2 };
    // Asks the user for a colour, starting at the given one; an invalid colour means cancelled.
    using Picker = std::function<QColor(const QColor &initial)>;

    explicit ColorFrame(QWidget *parent = nullptr);

    void setKind(int kind) { m_kind = kind; }
    int kind() const { return m_kind; }
    QColor color() const { return m_color; }
    void setPicker(Picker picker) { m_picker = std::move(picker); }

signals:
    void clickSignal();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pick();

    int m_kind = None;
    QColor m_color;
    Picker m_picker;
};
