#pragma once
// The photo dialog: shows the output picture taken when the photo button was pressed and stores
// exactly that picture under the name the user chooses.
#include "ui/widgets/ArtDialog.h"
#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QPointer>

class SubmitDlg : public ArtDialog {
    Q_OBJECT
public:
    // `photo` is upright, at the size the output was written.
    explicit SubmitDlg(const QImage &photo, QWidget *parent = nullptr);

    QImage photo() const { return m_photo; }
    // The save dialog while it is open (null otherwise).
    QFileDialog *saveDialog() const { return m_saveDialog; }

public slots:
    // Asks where to store the photo; the choice goes to storeTo.
    void Store();
    void Cancle();
    // Writes the photo to the chosen name and closes; a refused or failed write keeps the
    // dialog open and says why. An empty name closes without writing.
    bool storeTo(const QString &chosen);

signals:
    void stored(const QString &path);

private:
    void buildLayout();

    QImage m_photo;
    QPointer<QFileDialog> m_saveDialog;
};
