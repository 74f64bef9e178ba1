#pragma once
// The shelf under the right column with the two switches between the picture pages and the
// effect pages.
#include <QMap>
#include <QPixmap>
#include <QWidget>

class PushButton;

class RightBottomWidget : public QWidget {
    Q_OBJECT
public:
    explicit RightBottomWidget(QWidget *parent = nullptr);

    int shownId() const { return m_shownId; }
    PushButton *tab(int id) const { return m_tabs.value(id); }

signals:
    void turnPage(int id);

public slots:
    void triggerRestoreButton(int choice);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMap<int, PushButton *> m_tabs;
    int m_shownId = -1;
    QPixmap m_background;
};
