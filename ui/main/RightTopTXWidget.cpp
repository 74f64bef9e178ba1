#include "ui/main/RightTopTXWidget.h"

#include "resources/ResourcePaths.h"

RightTopTXWidget::RightTopTXWidget(QWidget *pictures, QWidget *subtitle, QWidget *parent)
    : PageTabRow(QStringLiteral("rightTopTXWidget"),
                 {{1, res::rightcolumn::kPictureTab, "pictureTab", tr("图片"), pictures},
                  {2, res::rightcolumn::kSubtitleTab, "subtitleTab", tr("字幕"), subtitle}},
                 2, parent) {}
