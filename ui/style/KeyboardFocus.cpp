/*
 * Watches the whole application's events to show a focus ring while the keyboard is in use and to
 * let Return press buttons. A key press turns m_keyboardInUse on and a mouse press turns it off;
 * placeRing then shows, moves or hides the ring to match that flag and the current focus. Focus
 * changes and moves of the focused control or its parents lead to placeRing too.
 */
#include "ui/style/KeyboardFocus.h"

#include "ui/style/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {
KeyboardFocus *g_installed = nullptr;
} // namespace

KeyboardFocus::KeyboardFocus(QObject *parent) : QObject(parent) {}

void KeyboardFocus::install(QApplication &app) {
    if (g_installed != nullptr)
        return;
    // The application owns the filter, and the static pointer stops a second install from
    // filtering each event twice.
    g_installed = new KeyboardFocus(&app);
    app.installEventFilter(g_installed);
    connect(&app, &QApplication::focusChanged, g_installed, [] { g_installed->placeRing(); });
}

FocusRing *KeyboardFocus::visibleRing() {
    if (g_installed == nullptr || g_installed->m_ring.isNull() || !g_installed->m_ring->isVisible())
        return nullptr;
    return g_installed->m_ring;
}

void KeyboardFocus::placeRing() {
    QWidget *focus = QApplication::focusWidget();
    if (!m_keyboardInUse || focus == nullptr || focus->isWindow() ||
        focus->focusPolicy() == Qt::NoFocus) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    QWidget *window = focus->window();
    // The ring is a child of one window, so focus in another window needs a new one. If the old
    // window was destroyed, its ring went with it and the QPointer reads null.
    if (m_ring.isNull() || m_ring->parentWidget() != window) {
        delete m_ring;
        m_ring = new FocusRing(window);
    }
    m_ring->surround(focus);
}

// Moves and resizes of the focused control or of anything it sits in move its ring too (the
// guide slides its buttons with their strip).
bool KeyboardFocus::followsFocus(QObject *watched) const {
    if (m_ring.isNull() || !m_ring->isVisible() || !watched->isWidgetType())
        return false;
    // The ring is not among the focused control's parents, so the moves and resizes that surround
    // causes do not call placeRing again.
    for (QWidget *w = QApplication::focusWidget(); w != nullptr && !w->isWindow();
         w = w->parentWidget())
        if (w == watched)
            return true;
    return false;
}

bool KeyboardFocus::pressFocusedButton(QObject *watched) {
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (button == nullptr || button != QApplication::focusWidget() || !button->isEnabled())
        return false;
    // Such buttons are left to Qt's own Return handling in dialogs.
    if (auto *push = qobject_cast<QPushButton *>(button);
        push && (push->autoDefault() || push->isDefault()))
        return false;
    button->click();
    return true;
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!m_keyboardInUse) {
            m_keyboardInUse = true;
            placeRing();
        }
        // Returning true ends the key event here, so the button does not receive it after the
        // click.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier && pressFocusedButton(watched))
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
        if (m_keyboardInUse) {
            m_keyboardInUse = false;
            placeRing();
        }
        break;
    case QEvent::FocusIn:
        placeRing();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Show:
        // A focused control that was hidden has no visible ring, which makes followsFocus false;
        // the second test brings the ring back when the control is shown.
        if (followsFocus(watched) ||
            (event->type() == QEvent::Show && watched == QApplication::focusWidget()))
            placeRing();
        break;
    default:
        break;
    }
    return false;
}
