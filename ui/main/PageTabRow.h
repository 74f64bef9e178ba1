#pragma once
// A row of image tabs over a stack of pages: a tab shows its page. The right column holds two,
// the picture pages (RightTopHMWidget) and the effect pages (RightTopTXWidget).
#include <QMap>
#include <QString>
#include <QWidget>

#include <vector>

class PushButton;
class QStackedWidget;
class TabGroup;

class PageTabRow : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        int id;
        const char *art; // the tab's picture (ResourcePaths.h)
        const char *objectName;
        QString accessibleName;
        QWidget *page;
    };

    // The id of the tab whose page shows.
    int shownId() const;
    PushButton *tab(int id) const;
    QWidget *currentPage() const;

protected:
    PageTabRow(const QString &objectName, const std::vector<Tab> &tabs, int firstShown,
               QWidget *parent);

private:
    void showPage(int id);

    TabGroup *m_tabs = nullptr;
    QMap<int, QWidget *> m_pages;
    QStackedWidget *m_stack = nullptr;
};
