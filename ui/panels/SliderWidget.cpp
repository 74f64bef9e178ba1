/*
 * Builds one slider per row of a table and links the sliders to the engine's beauty levels in both
 * directions. At construction the engine's levels place the sliders; from then on a slider's
 * valueChanged runs its row's slot, which writes the level back. The table, m_sliders and the
 * slots share one row order, so a row moved in one place has to move in the others.
 */
#include "ui/panels/SliderWidget.h"

#include "engine/StudioControl.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 150;
constexpr int kSideMargin = 12;

// slot is a pointer to member, so the constructor's loop can connect each slider to its own
// handler.
struct Row {
    const char *icon;
    BeautyLevel level;
    const char *objectName;
    void (SliderWidget::*slot)(int);
};

const Row kRows[] = {
    {res::beauty::kWhiten, BeautyLevel::Whitening, "meibaiSlider",
     &SliderWidget::on_meibai_changed},
    {res::beauty::kSmooth, BeautyLevel::Smoothing, "mopiSlider", &SliderWidget::on_mopi_changed},
    {res::beauty::kSlim, BeautyLevel::CheekThinning, "shoulianSlider",
     &SliderWidget::on_shoulian_changed},
    {res::beauty::kEyes, BeautyLevel::EyeEnlarging, "dayanSlider", &SliderWidget::on_dayan_changed},
};

// For a horizontal slider the add-page is the stretch right of the knob and the sub-page the one
// left of it. The negative margins let the 12px knob stand 4px above and 4px below the 4px groove.
QString sliderStyle() {
    return QString("QSlider::add-page:Horizontal{background:url(%1); height: 4px; }"
                   "QSlider::sub-page:Horizontal{background:url(%2); height: 4px; }"
                   "QSlider::groove:Horizontal{background:transparent; height: 4px; }"
                   "QSlider::handle:Horizontal{border-image:url(%3); height: 12px; width: 12px; "
                   "margin-top: -4px;  margin-bottom: -4px; }")
        .arg(res::beauty::kSliderRest, res::beauty::kSliderDone, res::beauty::kSliderKnob);
}

} // namespace

SliderWidget::SliderWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName("beautySliders");
    auto *column = new QVBoxLayout;
    column->setContentsMargins(kSideMargin, 0, kSideMargin + 8, 0);
    for (std::size_t i = 0; i < m_sliders.size(); ++i) {
        const Row &row = kRows[i];
        auto *line = new QHBoxLayout;
        auto *icon = new QLabel(this);
        icon->setPixmap(ArtPixmap::load(row.icon, devicePixelRatioF()));
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(row.objectName);
        slider->setStyleSheet(sliderStyle());
        // The range comes before any setValue, since QSlider clamps a value to the range it has at
        // that moment.
        slider->setRange(0, beautylevels::keyOf(row.level).maximum);
        slider->setCursor(Qt::PointingHandCursor);
        connect(slider, &QSlider::valueChanged, this, row.slot);
        line->addWidget(icon);
        line->addWidget(slider);
        column->addLayout(line);
        m_sliders[i] = slider;
    }
    // The icons beside the sliders say what each changes; screen readers hear it in words.
    m_sliders[0]->setAccessibleName(tr("美白"));
    m_sliders[1]->setAccessibleName(tr("磨皮"));
    m_sliders[2]->setAccessibleName(tr("瘦脸"));
    m_sliders[3]->setAccessibleName(tr("大眼"));
    // Levels the engine holds (from the settings) place the sliders; a level beyond a slider's
    // range is clamped, and the slider's own change writes the clamped value back.
    for (std::size_t i = 0; i < m_sliders.size(); ++i) {
        const int level = session.effects().beautyLevel(kRows[i].level);
        // A negative level leaves the slider at its starting 0 and writes nothing to the engine.
        if (level >= 0)
            m_sliders[i]->setValue(level);
    }
    setLayout(column);
    setFixedSize(kWidth, kHeight);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

void SliderWidget::on_meibai_changed(int value) {
    m_session.effects().setBeautyLevel(kRows[0].level, value);
}

void SliderWidget::on_mopi_changed(int value) {
    m_session.effects().setBeautyLevel(kRows[1].level, value);
}

void SliderWidget::on_shoulian_changed(int value) {
    m_session.effects().setBeautyLevel(kRows[2].level, value);
}

void SliderWidget::on_dayan_changed(int value) {
    m_session.effects().setBeautyLevel(kRows[3].level, value);
}

// The engine is reset directly first, because a slider already at 0 emits no valueChanged and
// would leave its level as it was, for example a negative one that never moved the slider. Sliders
// that do move write the same 0 once more through their slots.
void SliderWidget::BackToDefault() {
    for (const Row &row : kRows)
        m_session.effects().setBeautyLevel(row.level, 0);
    for (QSlider *slider : m_sliders)
        slider->setValue(0);
}
