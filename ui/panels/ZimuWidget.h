#pragma once
// The subtitle page: text, switch, position, band transparency, font, size, colours and
// scrolling of the line the text filter draws into the camera picture. The controls start from
// the saved settings; every change goes to the engine's settings and, while the subtitle is on,
// to the live filter.
#include <QWidget>

#include <functional>

class ColorFrame;
class QComboBox;
class QPushButton;
class QTextEdit;
class StudioControl;

class ZimuWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCharacters = 30;
    using MessageShower = std::function<void(const QString &text, QWidget *parent)>;
    // Asks for a colour starting at the given one; an invalid colour means cancelled.
    using ColourDialog = std::function<QColor(const QColor &initial)>;

    explicit ZimuWidget(StudioControl &session, QWidget *parent = nullptr);

    bool isOn() const;
    void setMessageShower(MessageShower shower) { m_showMessage = std::move(shower); }
    void setColourDialog(ColourDialog dialog) { m_colourDialog = std::move(dialog); }

public slots:
    void on_ziti_changed(int index);
    void on_zihao_changed(int index);
    void on_gundong_changed(int index);
    void on_position_changed(int index);
    void on_alpha_changed(int index);
    void on_zimuKey_click();
    void on_zimu_content_changed();
    void on_bk_color_frame_click();
    void on_color_frame_click();

private:
    void buildLayout();
    void startFromSettings();
    void cutToLimit();
    void setSwitchLook(bool on);

    StudioControl &m_session;
    QTextEdit *m_text = nullptr;
    QPushButton *m_switch = nullptr;
    QComboBox *m_position = nullptr;
    QComboBox *m_alpha = nullptr;
    QComboBox *m_font = nullptr;
    QComboBox *m_size = nullptr;
    QComboBox *m_motion = nullptr;
    ColorFrame *m_textColour = nullptr;
    ColorFrame *m_bandColour = nullptr;
    bool m_inTextChange = false;
    bool m_changedMeanwhile = false;
    MessageShower m_showMessage;
    ColourDialog m_colourDialog;
};
