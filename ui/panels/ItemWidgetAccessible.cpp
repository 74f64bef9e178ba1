/*
 * Answers assistive technology's questions about an effect tile by reading the tile at the moment
 * of asking, so no state is copied here that could go stale. Qt reaches this class through the
 * factory that registerFactory installs, and requests it does not handle itself go on to
 * QAccessibleWidget.
 */
#include "ui/panels/ItemWidgetAccessible.h"

#include "ui/panels/ItemWidget.h"

namespace {
// Null tells Qt that this factory has no interface for the object, so it goes on to its other
// ones.
QAccessibleInterface *tileInterface(const QString &className, QObject *object) {
    if (className == QLatin1String("ItemWidget"))
        if (auto *tile = qobject_cast<ItemWidget *>(object))
            return new ItemWidgetAccessible(tile);
    return nullptr;
}
} // namespace

ItemWidgetAccessible::ItemWidgetAccessible(ItemWidget *tile)
    : QAccessibleWidget(tile, QAccessible::Button) {}

void ItemWidgetAccessible::registerFactory() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QAccessible::installFactory(tileInterface);
}

ItemWidget *ItemWidgetAccessible::tile() const {
    // The constructor takes nothing but an ItemWidget, so the unchecked cast holds.
    return static_cast<ItemWidget *>(widget());
}

QString ItemWidgetAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return tile()->accessibleName().isEmpty() ? tile()->caption() : tile()->accessibleName();
    case QAccessible::Description:
        return tile()->accessibleDescription().isEmpty() ? tile()->kindName()
                                                         : tile()->accessibleDescription();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State ItemWidgetAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = tile()->selected();
    return state;
}

QStringList ItemWidgetAccessible::actionNames() const {
    return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
}

void ItemWidgetAccessible::doAction(const QString &actionName) {
    // Pressing and toggling are one act for a tile, so either name runs the same activate().
    if (actionName == pressAction() || actionName == toggleAction())
        tile()->activate();
    else
        QAccessibleWidget::doAction(actionName);
}
