/*
 * Passes the parent on; the list behaviour is QListWidget's own.
 */
#include "ui/widgets/ListWidget.h"

ListWidget::ListWidget(QWidget *parent) : QListWidget(parent) {}
