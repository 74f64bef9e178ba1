#pragma once
// One effect tile of the filter, prop and pendant grids: a picture with a caption, a hover and
// a selected look (the kind's frame drawn over the picture). A click is recognised by the
// catalogue's caption (the effect key), whatever language the shown caption is in, and changes
// the engine; the grid hears of it through signalNumber. Tab reaches a tile, the arrow keys
// move to the neighbouring tile of its grid, Space or Return acts as the click; screen readers
// read it as a toggle button named by its caption (ItemWidgetAccessible).
#include <QImage>
#include <QWidget>

#include <string>

class QLabel;
class StudioControl;

class ItemWidget : public QWidget {
    Q_OBJECT
public:
    ItemWidget(StudioControl &session, const QString &picturePath, const QString &framePath,
               const QString &caption, QWidget *parent = nullptr);

    void setNumber(int number) { m_number = number; }
    // The catalogue caption that names the tile's effect (the shown caption until set).
    void setEffectKey(const std::string &catalogueCaption) { m_effectKey = catalogueCaption; }
    const std::string &effectKey() const { return m_effectKey; }
    int number() const { return m_number; }
    bool selected() const { return m_selected; }
    // The caption shown: the catalogue caption given, in the user's language.
    QString caption() const;
    // The look currently shown (plain, hover or selected), for tests and screenshots.
    const QImage &shownPicture() const { return m_shown; }
    // Paging: a new picture and caption; the selected flag stays.
    void setItem(const QString &picturePath, const QString &caption);
    // Shows the selected or the plain look without touching the engine.
    void setSelected(bool selected);
    // What a click does: toggles the tile and tells the engine and the grid.
    void activate();
    // What kind of effect the tile is ("滤镜", "贴图", "挂件"), in the user's language.
    QString kindName() const;

signals:
    void signalNumber(int number);

public slots:
    void unmark(int number);
    // The hover look follows where the pointer is now: tiles moved under a still pointer (a
    // scrolled grid) get no enter or leave of their own.
    void followPointer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A catalogue caption in the user's language (context "EffectCatalogues").
    static QString shownCaption(const QString &caption);
    void loadPicture(const QString &path);
    void show(const QImage &look);
    void applyClick(bool selecting);
    // The visible tile of the same grid nearest in the arrow's direction, or nullptr.
    ItemWidget *neighbour(int key) const;

    StudioControl &m_session;
    QImage m_picture;
    QImage m_frame;
    QImage m_hover;
    QImage m_selectedLook;
    QImage m_shown;
    QLabel *m_caption = nullptr;
    QLabel *m_pictureLabel = nullptr;
    std::string m_effectKey;
    int m_number = 0;
    bool m_selected = false;
};
