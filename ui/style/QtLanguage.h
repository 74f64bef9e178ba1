#pragma once
// The studio's language. Chinese is the program's own language (the texts in the code); an
// English translation is compiled in from resources/translations. At start the language follows
// the user's locale; Qt's own windows (file and colour choosers, message boxes, text-field
// menus) then speak the same language, and pictures with words in them come in that language
// (the picture collection holds an English variant of each, chosen by the default locale).
#include <QStringList>

class QCoreApplication;
class QString;

enum class StudioLanguage { Chinese, English };

class QtLanguage {
public:
    // The language for a list of the user's preferred languages, most wanted first (as
    // QLocale::uiLanguages gives them): the first Chinese or English entry decides; a list of
    // only other languages gets English, an empty one or "C"/"POSIX" alone the studio's own
    // Chinese.
    static StudioLanguage choose(const QStringList &uiLanguages);
    // choose() for the languages Qt reads from the environment (LANGUAGE, LC_ALL,
    // LC_MESSAGES, LANG).
    static StudioLanguage fromSystem();
    // The locale of Qt's Chinese translations.
    static QString locale();
    // Installs fromSystem()'s language.
    static bool install(QCoreApplication &app);
    // Installs the translators of a language in place of those installed before and sets the
    // default locale the picture collection follows. False when a translation is missing:
    // Qt's Chinese one not installed (Qt's windows then stay English), or the studio's English
    // one not compiled in (the studio then stays Chinese).
    static bool install(QCoreApplication &app, StudioLanguage language);
    // The language installed last (Chinese before any install).
    static StudioLanguage current();
};
