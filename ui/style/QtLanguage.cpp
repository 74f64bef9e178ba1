#include "ui/style/QtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString QtLanguage::locale() {
    return QStringLiteral("zh_CN");
}

bool QtLanguage::install(QCoreApplication &app) {
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_") + locale(),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
