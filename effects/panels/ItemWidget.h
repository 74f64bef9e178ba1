#pragma once
// One effect tile of the filter, prop and pendant grids: a picture with a caption, a hover and
// a selected look (the kind's frame drawn over the picture). A click is recognised by the
// caption and changes the engine; the grid hears of it through signalNumber.
#include <QImage>
#include <QWidget>

class QLabel;
class StudioControl;

class ItemWidget : public QWidget {
    Q_OBJECT
public:
    ItemWidget(StudioControl &session, const QString &picturePath, const QString &framePath,
               const QString &caption, QWidget *parent = nullptr);

    void setNumber(int number) { m_number = number; }
    int number() const { return m_number; }
    bool selected() const { return m_selected; }
    // The catalogue caption (the program's Chinese name), the tile's key whatever language
    // the tile shows it in.
    QString caption() const;
    // The look currently shown (plain, hover or selected), for tests and screenshots.
    const QImage &shownPicture() const { return m_shown; }
    // Paging: a new picture and caption; the selected flag stays.
    void setItem(const QString &picturePath, const QString &caption);
    // Shows the selected or the plain look without touching the engine.
    void setSelected(bool selected);

signals:
    void signalNumber(int number);

public slots:
    void unmark(int number);
    // The hover look follows where the pointer is now: tiles moved under a still pointer (a
    // scrolled grid) get no enter or leave of their own.
    void followPointer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The caption in the user's language.
    static QString shownCaption(const QString &caption);
    void loadPicture(const QString &path);
    void show(const QImage &look);
    void applyClick(bool selecting);

    StudioControl &m_session;
    QImage m_picture;
    QImage m_frame;
    QImage m_hover;
    QImage m_selectedLook;
    QImage m_shown;
    QLabel *m_caption = nullptr;
    QString m_key;
    QLabel *m_pictureLabel = nullptr;
    int m_number = 0;
    bool m_selected = false;
};
