#pragma once
// A colour swatch: a click opens the colour picker, and a chosen colour becomes the swatch's
// colour and the subtitle's text or background colour. A cancelled picker changes nothing.
#include <QColor>
#include <QFrame>

#include <functional>

class SubtitleSettings;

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
    // The subtitle whose colour this swatch sets (owned by the session; may stay unset).
    void setSubtitle(SubtitleSettings *subtitle) { m_subtitle = subtitle; }
    void setPicker(Picker picker) { m_picker = std::move(picker); }

signals:
    void clickSignal();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_kind = None;
    QColor m_color;
    SubtitleSettings *m_subtitle = nullptr;
    Picker m_picker;
};
