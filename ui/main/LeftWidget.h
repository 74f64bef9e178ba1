#pragma once
// The left column: the preview host over the tool bar.
#include <QWidget>

class LeftBottomWidget;
class LeftTopWidget;
class StudioControl;

class LeftWidget : public QWidget {
    Q_OBJECT
public:
    explicit LeftWidget(StudioControl &session, QWidget *parent = nullptr);

    LeftTopWidget *top() const { return m_top; }
    LeftBottomWidget *bottom() const { return m_bottom; }

private:
    LeftTopWidget *m_top = nullptr;
    LeftBottomWidget *m_bottom = nullptr;
};
