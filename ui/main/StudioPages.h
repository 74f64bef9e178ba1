#pragma once
// The pages of the right column, made by ContentWidget::buildPages() and placed by the column.
class QWidget;

struct StudioPages {
    QWidget *beauty = nullptr;   // beauty levels and filters
    QWidget *props = nullptr;    // props, inside its scroll area
    QWidget *pendants = nullptr; // pendants on the preview
    QWidget *pictures = nullptr; // picture slideshow
    QWidget *subtitle = nullptr; // subtitle text and look
};
