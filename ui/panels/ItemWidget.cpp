/*
 * Shows one effect tile and turns a press or key into an engine change. Three looks are prepared
 * when a picture is loaded, and show() swaps them as the pointer and the selection change.
 * activate() flips the selection, applyClick picks the engine call from the effect key, and
 * signalNumber goes out last, so a listener may still take the selection back through unmark.
 */
#include "ui/panels/ItemWidget.h"

#include "effects/EffectCatalogues.h"
#include "effects/PendantDefinitions.h"
#include "engine/StudioControl.h"
#include "resources/ArtPixmap.h"
#include "ui/panels/ItemWidgetAccessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

constexpr int kCaptionWidth = 80;
constexpr int kGap = 10;
const QColor kCaptionColour(142, 142, 142);

// Picture and frame on one transparent canvas of the picture's size.
QImage composite(const QImage &picture, const QImage &frame) {
    // The canvas has the picture's pixels and ratio, so painting is in logical units: 200 x 200
    // pixels at ratio 2 are drawn as 100 x 100. The frame is stretched to that size whatever its
    // own.
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, picture);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size()) / picture.devicePixelRatio()),
                      frame);
    return out;
}

} // namespace

ItemWidget::ItemWidget(StudioControl &session, const QString &picturePath, const QString &framePath,
                       const QString &caption, QWidget *parent)
    : QWidget(parent), m_session(session), m_effectKey(caption.toStdString()) {
    ItemWidgetAccessible::registerFactory();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setProperty("focusRingShape", QStringLiteral("box"));
    const qreal ratio = devicePixelRatioF();
    // Loaded before loadPicture runs, which draws the frame into the looks and takes its size when
    // the picture is missing.
    m_frame = ArtPixmap::load(framePath, ratio).toImage();

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName("tilePicture");
    // Sized from the frame, so tiles with different or missing pictures keep the same layout.
    m_pictureLabel->setFixedSize(ArtPixmap::logicalSize(framePath));
    m_caption = new QLabel(shownCaption(caption), this);
    m_caption->setObjectName("tileCaption");
    m_caption->setAlignment(Qt::AlignHCenter);
    m_caption->setFixedWidth(kCaptionWidth);
    m_caption->setFont(QFont("Microsoft YaHei", 9, QFont::Normal));
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, kCaptionColour);
    m_caption->setPalette(palette);

    auto *gap = new QWidget(this);
    gap->setFixedSize(kGap, kGap);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pictureLabel, 0, Qt::AlignHCenter);
    layout->addWidget(gap, 0, Qt::AlignHCenter);
    layout->addWidget(m_caption, 0, Qt::AlignHCenter);
    layout->addStretch();

    loadPicture(picturePath);
    // This is the tile's own show(const QImage &), which hides QWidget::show() for calls made
    // through an ItemWidget.
    show(m_picture);
}

QString ItemWidget::caption() const {
    return m_caption->text();
}

QString ItemWidget::shownCaption(const QString &caption) {
    // Without a translation Qt returns the catalogue caption itself.
    return QCoreApplication::translate("EffectCatalogues", caption.toUtf8().constData());
}

void ItemWidget::loadPicture(const QString &path) {
    m_picture = ArtPixmap::load(path, devicePixelRatioF()).toImage();
    if (m_picture.isNull()) {
        // A tile whose picture is missing still shows where it is.
        m_picture = QImage(m_frame.size(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(m_frame.devicePixelRatio());
        m_picture.fill(QColor(0xf7, 0xf3, 0xfc));
    }
    // Both looks are built from m_picture, so they must be made again whenever it changes.
    m_hover = composite(m_picture, m_frame);
    m_selectedLook = composite(m_picture, m_frame);
}

void ItemWidget::show(const QImage &look) {
    m_shown = look;
    m_pictureLabel->setPixmap(QPixmap::fromImage(look));
}

// The effect key and the number stay as they were; a caller that pages to another effect must set
// the key too, or a click still acts on the old one.
void ItemWidget::setItem(const QString &picturePath, const QString &caption) {
    const QString shown = shownCaption(caption);
    // Compared before the label is overwritten, so screen readers hear only of a real change.
    const bool renamed = shown != m_caption->text();
    m_caption->setText(shown);
    if (renamed && QAccessible::isActive()) {
        QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
    }
    loadPicture(picturePath);
    show(m_selected ? m_selectedLook : m_picture);
}

void ItemWidget::setSelected(bool selected) {
    const bool changed = selected != m_selected;
    m_selected = selected;
    if (changed && QAccessible::isActive()) {
        // The event names which state bits changed, not their new values, so checked is set here
        // for unselecting as well.
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent stateChanged(this, checked);
        QAccessible::updateAccessibility(&stateChanged);
    }
    // Unselecting gives the plain look even under the pointer; the hover look returns with the
    // next enter event or followPointer().
    show(selected ? m_selectedLook : m_picture);
}

void ItemWidget::unmark(int number) {
    // The page's recover signal reaches all its tiles, so each one answers only to its own number.
    if (number == m_number)
        setSelected(false);
}

void ItemWidget::enterEvent(QEvent *) {
    if (!m_selected)
        show(m_hover);
}

void ItemWidget::leaveEvent(QEvent *) {
    if (!m_selected)
        show(m_picture);
}

void ItemWidget::followPointer() {
    if (m_selected)
        return;
    const bool under = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    show(under ? m_hover : m_picture);
}

void ItemWidget::mousePressEvent(QMouseEvent *) {
    activate();
}

// The order matters to the pendant page: when its slots are full, judgeGJNumber hides the pendant
// that applyClick has just shown and clears the mark set here.
void ItemWidget::activate() {
    const bool selecting = !m_selected;
    setSelected(selecting);
    applyClick(selecting);
    emit signalNumber(m_number);
}

// Filters first, then props, then pendants: the effect key decides what the tile is.
void ItemWidget::applyClick(bool selecting) {
    const std::string &key = m_effectKey;
    const std::string filter = EffectCatalogues::filterNameForCaption(key);
    if (!filter.empty()) {
        if (selecting)
            m_session.effects().setFilter(filter);
        else
            m_session.effects().removeFilter(filter);
        return;
    }
    // A negative index means the key is no prop. Unselecting sends prop 0.
    const int prop = EffectCatalogues::propIndexForCaption(key);
    if (prop >= 0) {
        m_session.effects().setProp(selecting ? prop : 0);
        return;
    }
    const std::string pendant = EffectCatalogues::pendantNameForCaption(key);
    // Unselecting a pendant makes no engine call here; the pendant page hides it when signalNumber
    // arrives.
    if (!pendant.empty() && selecting) {
        m_session.effects().showPendant(PendantDefinitions::kindOf(pendant),
                                        m_session.sources().output().high());
    }
}

// Tests the catalogues in the same order as applyClick, so the name read out matches what a click
// does. An unknown key gives an empty string.
QString ItemWidget::kindName() const {
    const std::string &key = m_effectKey;
    if (!EffectCatalogues::filterNameForCaption(key).empty())
        return tr("滤镜");
    if (EffectCatalogues::propIndexForCaption(key) >= 0)
        return tr("贴图");
    if (!EffectCatalogues::pendantNameForCaption(key).empty())
        return tr("挂件");
    return QString();
}

void ItemWidget::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key would otherwise toggle the tile again and again; its repeats are swallowed
        // without effect.
        if (!event->isAutoRepeat())
            activate();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // At the edge of the grid there is no neighbour: the focus stays and the key is still
        // consumed.
        if (ItemWidget *next = neighbour(event->key())) {
            next->setFocus(Qt::TabFocusReason);
            // A grid in a scrolled page (the props) scrolls to the tile, as Tab does.
            for (QWidget *up = next->parentWidget(); up != nullptr; up = up->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(up)) {
                    area->ensureWidgetVisible(next);
                    // Only the nearest enclosing scroll area is moved.
                    break;
                }
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

ItemWidget *ItemWidget::neighbour(int key) const {
    if (parentWidget() == nullptr)
        return nullptr;
    // Centres are in the parent's coordinates, so those of sibling tiles can be compared directly.
    const QPoint here = geometry().center();
    ItemWidget *best = nullptr;
    int bestDistance = 0;
    for (ItemWidget *tile :
         parentWidget()->findChildren<ItemWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tile == this || !tile->isVisible())
            continue;
        const QPoint d = tile->geometry().center() - here;
        // A tile counts as in line when its centre is off by less than half this tile's size. On
        // the pendant page, with tiles of 100 x 120, Right from the first tile accepts the one 100
        // to the right, but not the one below that, which is 120 off where the limit is 60.
        const bool inLine = key == Qt::Key_Left || key == Qt::Key_Right
                                ? std::abs(d.y()) < height() / 2
                                : std::abs(d.x()) < width() / 2;
        const int along = key == Qt::Key_Left || key == Qt::Key_Right ? d.x() : d.y();
        const bool ahead = key == Qt::Key_Right || key == Qt::Key_Down ? along > 0 : along < 0;
        if (!inLine || !ahead)
            continue;
        // The smallest distance along the arrow wins, so a tile 100 away beats one 200 away; on a
        // tie the first one found stays.
        if (best == nullptr || std::abs(along) < bestDistance) {
            best = tile;
            bestDistance = std::abs(along);
        }
    }
    return best;
}
