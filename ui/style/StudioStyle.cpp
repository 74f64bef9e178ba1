#include "ui/style/StudioStyle.h"

#include "resources/ResourcePaths.h"
#include "ui/style/KeyboardFocus.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>

static void initStyleCollection() {
    Q_INIT_RESOURCE(studio_style);
}

namespace {

struct Substitution {
    const char *asked;
    QStringList installed;
};

// Ordered from the closest look to the plainest fallback. The four subtitle faces stay
// distinct: a sans, a heavier sans, a brush face, a serif.
QList<Substitution> substitutions() {
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString heavy = QStringLiteral("WenQuanYi Micro Hei");
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    return {
        {"Microsoft YaHei", {sans, heavy}},
        {"微软雅黑", {sans, heavy}},
        {"黑体", {heavy, sans}},
        {"SimHei", {heavy, sans}},
        {"华文新魏", {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"), serif}},
        {"STXinwei", {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"), serif}},
        {"宋体", {serif, QStringLiteral("AR PL UMing CN"), sans}},
        {"SimSun", {serif, QStringLiteral("AR PL UMing CN"), sans}},
    };
}

} // namespace

void StudioStyle::installFonts() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList families = QFontDatabase().families();
    for (const Substitution &entry : substitutions()) {
        QStringList present;
        for (const QString &family : entry.installed)
            if (families.contains(family, Qt::CaseInsensitive))
                present << family;
        if (!present.isEmpty())
            QFont::insertSubstitutions(QString::fromUtf8(entry.asked), present);
    }
}

QString StudioStyle::styleSheet() {
    initStyleCollection();
    QFile file(QStringLiteral(":/style/studio.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void StudioStyle::applyIdentity() {
    // Every window, the guide and the dialogs included, shows the program's icon in the task bar
    // and its name after its own title ("问题反馈 — Vantorelle直播伴侣").
    QGuiApplication::setApplicationDisplayName(displayName());
    QGuiApplication::setWindowIcon(QIcon(QLatin1String(res::tray::kIcon)));
}

QString StudioStyle::displayName() {
    return QCoreApplication::translate("StudioStyle", "Vantorelle直播伴侣");
}

void StudioStyle::apply(QApplication &app) {
    applyIdentity();
    installFonts();
    QFont font(QStringLiteral("Microsoft YaHei"), 9);
    app.setFont(font);
    app.setStyleSheet(styleSheet());
    KeyboardFocus::install(app);
}
