#pragma once
// The shelf under the right column with the two switches between the picture pages and the
// effect pages.
#include <QPixmap>
#include <QWidget>

class PushButton;
class TabGroup;

class RightBottomWidget : public QWidget {
    Q_OBJECT
public:
    explicit RightBottomWidget(QWidget *parent = nullptr);

    int shownId() const;
    PushButton *tab(int id) const;

signals:
    void turnPage(int id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TabGroup *m_tabs = nullptr;
    QPixmap m_background;
};
