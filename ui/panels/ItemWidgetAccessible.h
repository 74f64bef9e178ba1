#pragma once
// What a screen reader learns of an effect tile: a toggle button named by the tile's caption,
// described by its kind of effect, checked while the effect is on; its press action is the click.
#include <QAccessibleWidget>

class ItemWidget;

class ItemWidgetAccessible : public QAccessibleWidget {
public:
    explicit ItemWidgetAccessible(ItemWidget *tile);

    // Makes Qt's accessibility ask this class for every tile; once per process.
    static void registerFactory();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    ItemWidget *tile() const;
};
