#include "ui/style/QtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

constexpr char kStudioTranslations[] = ":/translations";
constexpr char kStudioEnglish[] = "vantorelle_en";
// The translators this class installed are the application's children of this name; the
// language installed last is the application's property of this name.
constexpr char kTranslatorName[] = "studioLanguageTranslator";
constexpr char kLanguageProperty[] = "studioLanguage";

bool installTranslator(QCoreApplication &app, const QString &file, const QString &folder) {
    auto *translator = new QTranslator(&app);
    translator->setObjectName(QLatin1String(kTranslatorName));
    if (!translator->load(file, folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace

static void registerTranslations() {
    // The compiled translations live in a static library, whose collection Qt registers only
    // when asked.
    Q_INIT_RESOURCE(vh_translations);
}

StudioLanguage QtLanguage::choose(const QStringList &uiLanguages) {
    bool someOtherLanguage = false;
    for (const QString &entry : uiLanguages) {
        const QLocale wanted(entry);
        if (wanted.language() == QLocale::Chinese)
            return StudioLanguage::Chinese;
        if (wanted.language() == QLocale::English)
            return StudioLanguage::English;
        if (wanted.language() != QLocale::C && wanted.language() != QLocale::AnyLanguage)
            someOtherLanguage = true;
    }
    return someOtherLanguage ? StudioLanguage::English : StudioLanguage::Chinese;
}

StudioLanguage QtLanguage::fromSystem() {
    return choose(QLocale::system().uiLanguages());
}

QString QtLanguage::locale() {
    return QStringLiteral("zh_CN");
}

bool QtLanguage::install(QCoreApplication &app) {
    return install(app, fromSystem());
}

bool QtLanguage::install(QCoreApplication &app, StudioLanguage language) {
    const auto installed =
        app.findChildren<QTranslator *>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly);
    for (QTranslator *translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    app.setProperty(kLanguageProperty, static_cast<int>(language));
    if (language == StudioLanguage::Chinese) {
        // A Chinese default locale also when the user's own is another one ("C", or English
        // behind LANGUAGE=zh_CN:en): the picture collection then serves its Chinese art.
        const QLocale system = QLocale::system();
        QLocale::setDefault(system.language() == QLocale::Chinese
                                ? system
                                : QLocale(QLocale::Chinese, QLocale::China));
        return installTranslator(app, QStringLiteral("qtbase_") + locale(),
                                 QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    }
    // Qt's own texts are English already; the studio's come from its translation. The default
    // locale keeps the user's country and makes the picture collection pick its English art.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::system().country()));
    registerTranslations();
    return installTranslator(app, QLatin1String(kStudioEnglish),
                             QLatin1String(kStudioTranslations));
}

StudioLanguage QtLanguage::current() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->property(kLanguageProperty).toInt() ==
                       static_cast<int>(StudioLanguage::English)
               ? StudioLanguage::English
               : StudioLanguage::Chinese;
}
