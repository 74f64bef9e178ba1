#pragma once
// The feedback dialog: a problem description, a contact and optionally one picture, checked
// here and sent by a SubmitThread; the outcome comes back to returnResult.
#include "services/ServiceSettings.h"

#include "ui/widgets/ArtDialog.h"
#include "ui/widgets/message_widget.h"
#include <QPixmap>
#include <QPointer>

class QLabel;
class QPushButton;
class QTextEdit;
class SubmitThread;

class HelpFeedbackWidget : public ArtDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTextLength = 100;
    static constexpr qint64 kMaxPictureKiB = 1024;

    explicit HelpFeedbackWidget(QWidget *parent = nullptr);
    ~HelpFeedbackWidget() override;

    // The message for the first check the input fails, in the order the user is told; empty
    // when the input may be sent.
    static QString checkInput(const QString &content, const QString &contact,
                              const QString &picturePath);

    QString picturePath() const { return m_picturePath; }
    SubmitThread *submitThread() const { return m_thread; }
    // The message the dialog waits on (null when none is open).
    message_widget *openMessage() const { return m_message; }
    // Service settings for the submissions instead of the program's config.ini.
    void setServiceSettings(const services::ServiceSettings &settings);

public slots:
    void chosePicture();
    void submitFeedback();
    void returnResult(QString message, int ok);
    // Takes a picture as chosePicture does with the file the user picked (empty: none).
    void setPicture(const QString &path);

private:
    void buildLayout();
    // Tells the user about `field` in a modal message beside the dialog.
    void showMessage(const QString &text, QWidget *field);
    QWidget *fieldFor(const QString &content, const QString &contact) const;
    QPoint besideDialog(const QSize &size) const;

    QTextEdit *contentEdit = nullptr;
    QTextEdit *contactEdit = nullptr;
    QString m_picturePath;
    QLabel *previewLabel = nullptr;
    QLabel *m_previewBlank = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_upload = nullptr;
    SubmitThread *m_thread = nullptr;
    QPointer<message_widget> m_message;
};
