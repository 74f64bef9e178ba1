#pragma once
// The studio's keyboard behaviour that no single window owns. While the keyboard is in use the
// focused control wears a FocusRing; the next mouse press takes the ring away until a key is
// pressed again. Return presses a focused button as Space does (Qt's own buttons answer Return
// only as a dialog's default button, and those keep that behaviour).
#include <QObject>
#include <QPointer>

class FocusRing;
class QApplication;
class QWidget;

class KeyboardFocus : public QObject {
    Q_OBJECT
public:
    // Once per application; later calls do nothing.
    static void install(QApplication &app);
    // The ring shown now, or nullptr (tests look at it).
    static FocusRing *visibleRing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardFocus(QObject *parent);
    void placeRing();
    bool pressFocusedButton(QObject *watched);
    bool followsFocus(QObject *watched) const;

    bool m_keyboardInUse = false;
    QPointer<FocusRing> m_ring;
};
