/*
 * Converts an entry's date and numbers between their stored GBK text and the values the edit
 * dialog works with. storedDate writes the form that parseStoredDate reads back, while storedIndex
 * turns one part of a time, or a kind, into a combo item index. Both readers answer damaged text
 * with no value instead of a guess.
 */
#include "dialogs/stored_forms.h"

#include "platform/text/gbk.h"

#include <QRegularExpression>

namespace dialogs {

std::string storedDate(const QDate& date) {
    const QString text = QString::number(date.year()) + QStringLiteral("年") + QString::number(date.month()) +
                         QStringLiteral("月") + QString::number(date.day()) + QStringLiteral("日");
    return gbk::fromQString(text);
}

namespace {
// At most a few digits per number keeps the conversion far from overflow.
const QRegularExpression& datePattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]{1,6})年([0-9]{1,4})月([0-9]{1,4})日\\s*$"));
    return pattern;
}
}  // namespace

std::optional<QDate> parseStoredDate(const std::string& text) {
    const QRegularExpressionMatch match = datePattern().match(gbk::toQString(text));
    if (!match.hasMatch()) return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<int> storedIndex(const std::string& part, int count) {
    std::size_t begin = part.find_first_not_of(' ');
    std::size_t end = part.find_last_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    int value = 0;
    for (std::size_t i = begin; i <= end; ++i) {
        const char c = part[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Testing after each digit also keeps long digit strings from overflowing: with count 24,
        // "25" gives 2, then 25, and stops there.
        if (value >= count) return std::nullopt;
    }
    return value;
}

}  // namespace dialogs
