#pragma once
// Qt's own windows (file and colour choosers, message boxes, text-field menus) speak the studio's
// language: Qt's Chinese translations are loaded from Qt's translation folder.
class QCoreApplication;
class QString;

class QtLanguage {
public:
    // The locale Qt's texts are loaded for.
    static QString locale();
    // Loads qtbase_<locale>.qm into the application once; false when Qt's translations are not
    // installed (Qt's windows then stay in English).
    static bool install(QCoreApplication &app);
};
