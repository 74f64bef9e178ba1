#include "ui/main/RightTopHMWidget.h"

#include "resources/ResourcePaths.h"

RightTopHMWidget::RightTopHMWidget(QWidget *beauty, QWidget *props, QWidget *pendants,
                                   QWidget *parent)
    : PageTabRow(QStringLiteral("rightTopHMWidget"),
                 {{1, res::rightcolumn::kBeautyTab, "beautyTab", tr("美颜"), beauty},
                  {2, res::rightcolumn::kPropTab, "propTab", tr("贴图"), props},
                  {3, res::rightcolumn::kPendantTab, "pendantTab", tr("挂件"), pendants}},
                 1, parent) {}
