#pragma once
// The beauty page: the four beauty sliders with their restore button, over the colour-filter
// grid.
#include <QWidget>

class ClickButton;
class SliderWidget;
class StudioControl;
class ZnlvjingWidget;

class MeihuaWidget : public QWidget {
    Q_OBJECT
public:
    explicit MeihuaWidget(StudioControl &session, QWidget *parent = nullptr);

    SliderWidget *sliders() const { return m_sliders; }
    ZnlvjingWidget *filters() const { return m_filters; }
    ClickButton *restoreButton() const { return m_restore; }

private:
    SliderWidget *m_sliders = nullptr;
    ZnlvjingWidget *m_filters = nullptr;
    ClickButton *m_restore = nullptr;
};
