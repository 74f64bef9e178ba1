#pragma once
// The picture pages: beauty, props and pendants, chosen by a row of three tabs.
#include "ui/main/PageTabRow.h"

class RightTopHMWidget : public PageTabRow {
    Q_OBJECT
public:
    RightTopHMWidget(QWidget *beauty, QWidget *props, QWidget *pendants, QWidget *parent = nullptr);
};
