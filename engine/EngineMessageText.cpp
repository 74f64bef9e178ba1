/*
 * Translates finished engine messages, including those whose variable parts are already filled in.
 * A text is first looked up whole; failing that, it is matched against the known templates to
 * recover its parts, which are then put into the translated template. Text that fits neither comes
 * back unchanged.
 */
#include "engine/EngineMessageText.h"

#include "effects/CFaceBeauty.h"
#include "engine/FrameFeed.h"
#include "platform/ProfileIni.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVector>

namespace {

constexpr char kContext[] = "EngineMessage";

// Every template with parts to fill; fixed messages are found by their text alone.
constexpr const char *kTemplates[] = {
    CFaceBeauty::kMissingBundleText,  CFaceBeauty::kTrackerUnusableText,
    FrameFeed::kForeignOwnerText,     FrameFeed::kOpenToOthersText,
    FrameFeed::kNotAnObjectText,      FrameFeed::kNotMadeText,
    platform::kProfileUnreadableText,
};

// "a%1b%2c" -> ^a(.*)b(.*)c$ and the numbers of the parts in the order they stand.
QRegularExpression patternOf(const QString &pattern, QList<int> *order) {
    static const QRegularExpression place(QStringLiteral("%([1-9])"));
    QString expression = QStringLiteral("^");
    int from = 0;
    for (auto it = place.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The literal text between places is escaped, so brackets or dots in a template match only
        // themselves.
        expression += QRegularExpression::escape(pattern.mid(from, m.capturedStart() - from));
        expression += QStringLiteral("(.*)");
        order->append(m.captured(1).toInt());
        from = m.capturedEnd();
    }
    expression += QRegularExpression::escape(pattern.mid(from)) + QStringLiteral("$");
    // Lets a part contain line breaks. The groups are greedy: for "a%1b%2c", the text "aXbYbZc"
    // gives "XbY" and "Z".
    return QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString EngineMessageText::translate(const std::string &text) {
    const QByteArray source = QByteArray::fromStdString(text);
    const QString original = QString::fromUtf8(source);
    const QString fixed = QCoreApplication::translate(kContext, source.constData());
    // An unchanged result means no translation was found for the whole text, so the templates are
    // tried next.
    if (fixed != original)
        return fixed;
    for (const char *pattern : kTemplates) {
        QList<int> order;
        const QRegularExpression expression = patternOf(QString::fromUtf8(pattern), &order);
        const QRegularExpressionMatch match = expression.match(original);
        if (!match.hasMatch())
            continue;
        QVector<QString> parts(order.size());
        for (int i = 0; i < order.size(); ++i) {
            const int number = order.at(i);
            if (number >= 1 && number <= parts.size())
                parts[number - 1] = match.captured(i + 1);
        }
        QString out = QCoreApplication::translate(kContext, pattern);
        // One pass over the translation's places, as QString::arg with several arguments.
        static const QRegularExpression place(QStringLiteral("%([1-9])"));
        QString filled;
        int from = 0;
        for (auto it = place.globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            filled += out.mid(from, m.capturedStart() - from);
            const int number = m.captured(1).toInt();
            // Inserted parts are not scanned again, so a file name containing "%1" stays intact. A
            // number beyond the parts found is left as written.
            filled += number <= parts.size() ? parts.at(number - 1) : m.captured(0);
            from = m.capturedEnd();
        }
        return filled + out.mid(from);
    }
    return original;
}
