#pragma once
// The list widget the studio's pages use; the style sheet addresses it by this class.
#include <QListWidget>

class ListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget *parent = nullptr);
};
