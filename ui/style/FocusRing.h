#pragma once
// The mark of keyboard focus in the studio's look: a ring in the accent colour drawn around the
// focused control, round around a round button, a pill around the studio's pill-shaped buttons
// and a rounded box around everything else. It is
// a child of the control's window laid over the control, so art buttons that paint themselves
// need no focus drawing of their own, and it never takes a click.
#include <QWidget>

class FocusRing : public QWidget {
    Q_OBJECT
public:
    // Set on a control to choose its ring: "round", "pill" or "box". Without it square buttons
    // get a round ring, wide buttons a pill and everything else a box.
    static constexpr const char *kShapeProperty = "focusRingShape";
    static constexpr int kMargin = 3;

    explicit FocusRing(QWidget *window);

    // Lays the ring around a control of this window (nullptr hides it).
    void surround(QWidget *control);
    bool round() const { return m_round; }
    static QColor colour();
    static bool wantsRound(const QWidget *control);
    static bool wantsPill(const QWidget *control);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_round = false;
    qreal m_radius = 0.0;
};
