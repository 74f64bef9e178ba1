#pragma once
// The pendant page: six pendant tiles and three slots listing the active pendants (at most
// three); a click on a slot takes its pendant away.
#include "effects/PendantDefinitions.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class ItemWidget;
class QPushButton;
class StudioControl;

class GuajianWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = PendantDefinitions::kShownLimit;
    // Shows a message to the user and returns when it is closed (the studio's message box by
    // default; tests replace it).
    using MessageShower = std::function<void(const QString &text, QWidget *parent)>;

    explicit GuajianWidget(StudioControl &session, QWidget *parent = nullptr);

    ItemWidget *tile(int kind) const { return m_tiles.at(static_cast<std::size_t>(kind)); }
    QPushButton *slot(int i) const { return m_slots.at(static_cast<std::size_t>(i)); }
    const QStringList &activeNames() const { return m_active; }
    void setMessageShower(MessageShower shower) { m_showMessage = std::move(shower); }
    // Marks and lists the pendants already on air (the last run's) and announces each to the
    // preview's handles, as a click on their tiles would.
    void showPendantsOnAir();

signals:
    void signalRecover(int number);
    void signalGuajianToyNumber(int number);
    void signalDeleteGuajianLayer(QString name);

public slots:
    void judgeGJNumber(int number);
    // i: 1-based slot.
    void DelDeco(int i);

private:
    void removePendant(const QString &name);
    void fillSlot(int kind);

    StudioControl &m_session;
    std::vector<ItemWidget *> m_tiles;
    std::array<QPushButton *, kLimit> m_slots{};
    QStringList m_active;
    int m_count = 0;
    bool m_announce = true;
    MessageShower m_showMessage;
};
