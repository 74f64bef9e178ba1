#pragma once
// The studio's look that is not drawn by art: the program's name and icon on every window, font
// substitutions for the Windows font names the windows ask for, and the one style sheet of the
// application.
class QApplication;
class QString;

class StudioStyle {
public:
    // Maps "Microsoft YaHei" and the other Windows face names to installed faces (once).
    static void installFonts();
    // The program's name as windows show it.
    static QString displayName();
    // The program's name and icon for every window (after the art is registered).
    static void applyIdentity();
    // The application's style sheet text.
    static QString styleSheet();
    // Name and icon, fonts, the style sheet and the keyboard's focus ring on the application;
    // call once, after the art is registered.
    static void apply(QApplication &app);
};
