#pragma once
// The capture settings dialog: camera, capture size, mirror of the camera picture, the picture
// shown while no source runs, and the program version with the update check. Every choice goes
// to the engine at once; the dialog keeps no settings of its own.
#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include "engine/FrameSettings.h"

class QComboBox;
class QLabel;
class QPushButton;
class StudioControl;
class VersionPrompter;

class CapSetDlg : public QDialog {
    Q_OBJECT
public:
    enum MirrorId : int { MirrorBoth = 1, MirrorLeftRight = 2, MirrorUpDown = 3 };
    static constexpr int kWidth = 382;
    static constexpr int kHeight = 365;

    explicit CapSetDlg(StudioControl &session, QWidget *parent = nullptr);
    ~CapSetDlg() override;

    // The dialog already open is raised instead of opening a second one: two dialogs would
    // fight over the camera. Closing the dialog deletes it.
    static CapSetDlg *openOrRaise(QPointer<CapSetDlg> &open, StudioControl &session);

    QComboBox *cameraCombo() const { return m_cameraCombo; }
    QComboBox *sizeCombo() const { return m_sizeCombo; }

signals:
    // The capture size changed while the camera runs: the pendants follow the new size.
    void signalUpdateGuajian();
    // A camera or size change could not restart the camera; the camera button turns off.
    void cameraRestartFailed();

public slots:
    void on_cap_changed(int value);
    void on_output_changed(int value);
    void chosePic();
    void clickMap(int id);
    void UpdateVersion();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildLayout();
    QLabel *addLabel(const QString &text, int x, int y);
    QPushButton *addMirrorButton(MirrorId id, const char *name, int x);
    void showMirror(const MirrorFlags &flags);
    void fillSizes(const QString &separator);
    void restartAfterChange();
    void onCheckFinished(int needUpdate);

    StudioControl &m_session;
    QPushButton *m_mirrorBoth = nullptr;
    QPushButton *m_mirrorLeftRight = nullptr;
    QPushButton *m_mirrorUpDown = nullptr;
    QString m_backgroundPath;
    QPixmap m_background;
    bool m_pressed = false;
    int m_offsetX = 0;
    int m_offsetY = 0;
    VersionPrompter *m_prompter = nullptr;
    QComboBox *m_cameraCombo = nullptr;
    QComboBox *m_sizeCombo = nullptr;
    QLabel *m_newVersion = nullptr;
    QPushButton *m_updateButton = nullptr;
    QPushButton *m_pictureButton = nullptr;
    std::vector<QSize> m_sizes;
    bool m_filling = false;
};
