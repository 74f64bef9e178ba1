#pragma once
// The four face-beauty sliders. Every move writes the level into the engine, which hands it to
// the face-beauty renderer with the next frame.
#include <QWidget>

#include <array>

class QSlider;
class StudioControl;

class SliderWidget : public QWidget {
    Q_OBJECT
public:
    explicit SliderWidget(StudioControl &session, QWidget *parent = nullptr);

    // Row order: whitening, smoothing, slimming, eyes.
    QSlider *slider(int row) const { return m_sliders.at(static_cast<std::size_t>(row)); }

public slots:
    void on_meibai_changed(int value);
    void on_mopi_changed(int value);
    void on_shoulian_changed(int value);
    void on_dayan_changed(int value);
    void BackToDefault();

private:
    StudioControl &m_session;
    std::array<QSlider *, 4> m_sliders{};
};
