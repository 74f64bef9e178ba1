#pragma once
// The studio's look that is not drawn by art: font substitutions for the Windows font names the
// windows ask for, and the one style sheet of the application.
class QApplication;
class QString;

class StudioStyle {
public:
    // Maps "Microsoft YaHei" and the other Windows face names to installed faces (once).
    static void installFonts();
    // The application's style sheet text.
    static QString styleSheet();
    // Fonts, then the style sheet on the application; call once, after the art is registered.
    static void apply(QApplication &app);
};
