#pragma once
// The effect pages: picture slideshow and subtitle, chosen by a row of two tabs.
#include "ui/main/PageTabRow.h"

class RightTopTXWidget : public PageTabRow {
    Q_OBJECT
public:
    RightTopTXWidget(QWidget *pictures, QWidget *subtitle, QWidget *parent = nullptr);
};
