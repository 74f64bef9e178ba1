#pragma once
// The picture page: a list of pictures with thumbnails and the tools to add, delete, clear and
// play them as a slideshow. The show itself runs in the studio window (SlideShow); this page
// switches the engine into and out of picture mode and asks for the show to start or stop.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class PictureLoader;
class PushButton;
class QListWidget;
class QListWidgetItem;
class StudioControl;

class TuPianWidget : public QWidget {
    Q_OBJECT
public:
    enum ButtonId : int {
        NoButton = -1,
        AddButton = 1,
        ClearButton = 2,
        PlayButton = 3,
        DeleteButton = 4
    };
    static constexpr int kWidth = 320;
    static constexpr int kThumbnailSide = 80;

    explicit TuPianWidget(StudioControl &session, QWidget *parent = nullptr);
    ~TuPianWidget() override;

    QStringList paths() const { return m_paths; }
    QListWidget *listView() const { return m_list; }
    int lastButton() const { return m_lastButton; }
    PictureLoader &thumbnailLoader() { return *m_loader; }

    // Appends the files as the file dialog would (thumbnails follow from a worker).
    void addPictures(const QStringList &files);
    // What a picture that cannot be read says in the list.
    static QString unreadableCaption();
    bool rowUnreadable(int row) const;
    // The list without the pictures known to be unreadable: what a show plays.
    QStringList playablePaths() const;

signals:
    void startTimer(const QList<QString> &paths);
    void stopTimer();

public slots:
    void trigger_restoreButton(int number);
    void add_filepath();
    void del_pic();
    void clear_filepath();
    void timerWork();
    void ClosePicWork();
    // The show found the file unreadable: its tile says so, and the user is told once.
    void markUnreadable(const QString &path);

private:
    PushButton *makeButton(const char *base, ButtonId id, const char *name, const QString &tip);
    void onThumbnail(quint64 ticket, const QImage &thumbnail);
    int rowOfTicket(quint64 ticket) const;
    void markRow(int row);
    void tellUnreadableOnce();
    void endShow();

    StudioControl &m_session;
    int m_lastButton = NoButton;
    PushButton *m_addButton;
    PushButton *m_clearButton;
    PushButton *m_playButton;
    PushButton *m_deleteButton;
    QStringList m_paths;
    QListWidget *m_list;
    PictureLoader *m_loader;
    bool m_toldUnreadable = false;
};
