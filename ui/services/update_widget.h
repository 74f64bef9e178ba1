#pragma once
// The update prompt: what the service offers, the release notes and, by the reply's result, an
// update button that opens the download page in the desktop's browser and a cancel button.
#include "ui/widgets/ArtDialog.h"
#include <QPixmap>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

class update_widget : public ArtDialog {
    Q_OBJECT
public:
    // How the download page is handed to the desktop (the browser); replaceable for tests.
    using UrlOpener = std::function<bool(const QUrl &)>;

    update_widget(QString maxVersion, int result, QString content, QString url,
                  QWidget *parent = nullptr);

    // The headline for a result code ("" when the code has no text of its own).
    static QString headline(int result, const QString &maxVersion);
    // The download address read tolerantly; invalid unless it is an http or https address with a
    // host, so nothing but a web page is ever handed to the desktop.
    static QUrl downloadUrl(const QString &text);

    void setUrlOpener(UrlOpener opener);

public slots:
    // Opens the download page, then closes the prompt.
    void update();

private:
    void buildLayout(int result);

    QString m_title;
    QString m_url;
    QString m_content;
    UrlOpener m_opener;
};
