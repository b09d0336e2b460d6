/*
 * Reads the stored date and start texts strictly, works out when an entry falls due, and orders
 * and prints entries. Text that does not fit yields an invalid date or an empty optional instead
 * of a guess, and dueAt passes that on, so such an entry never falls due but can still be listed.
 */
#include "hostapp/reminders/reminder.h"

#include "platform/text/gbk.h"

#include <QRegularExpression>

#include <algorithm>

namespace reminders {

QDate Entry::day() const { return parseStoredDate(date); }
std::optional<QTime> Entry::startTime() const { return parseStartTime(start); }

std::string storedDate(const QDate& day) {
    return gbk::fromUtf8(QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day()).toStdString());
}

QDate parseStoredDate(const std::string& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})年(\\d{1,2})月(\\d{1,2})日\\s*$"));
    const QRegularExpressionMatch m = form.match(gbk::toQString(text));
    if (!m.hasMatch()) return {};
    // The pattern checks only the shape. For 2026年2月30日 it matches, and QDate then turns the
    // impossible day into an invalid date.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

std::optional<QTime> parseStartTime(const std::string& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*([01]\\d|2[0-3]):([0-5]\\d)\\s*$"));
    // Latin-1 maps each byte to one character, so GBK needs no decoding here: digits and the colon
    // are ASCII, and other characters fail the pattern.
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    if (!m.hasMatch()) return std::nullopt;
    return QTime(m.captured(1).toInt(), m.captured(2).toInt());
}

std::optional<QDateTime> dueAt(const Entry& entry, int leadMinutes) {
    const QDate day = entry.day();
    const std::optional<QTime> start = entry.startTime();
    if (!day.isValid() || !start) return std::nullopt;
    // May fall on the day before: a start of 00:10 with a lead of 15 is due at 23:55 the previous
    // evening.
    return QDateTime(day, *start).addSecs(-60LL * leadMinutes);
}

void sortByStart(std::vector<Entry>* entries) {
    std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
        const std::optional<QTime> ta = a.startTime(), tb = b.startTime();
        // Settles the mixed case first, so below this line both times exist or neither does.
        // Comparing only when both exist keeps the order consistent, which the sort requires.
        if (ta.has_value() != tb.has_value()) return ta.has_value();
        if (ta && *ta != *tb) return *ta < *tb;
        return a.id < b.id;
    });
}

namespace {

std::string oneLine(const std::string& gbkText) {
    std::string utf8 = gbk::toUtf8(gbkText);
    // Replacing bytes is sound because the text is already UTF-8, where bytes of longer characters
    // are never ASCII.
    for (char& c : utf8)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return utf8;
}

}  // namespace

std::string badStartNote(const Entry& entry) {
    return "开始时间“" + oneLine(entry.start) + "”不是“时:分”，不会提醒";
}

std::string listingLine(const Entry& entry) {
    const std::optional<QTime> start = entry.startTime();
    const std::string time = start ? start->toString(QStringLiteral("HH:mm")).toStdString() : oneLine(entry.start);
    std::string line = time + "\t" + std::to_string(entry.id) + "\t" + oneLine(entry.title);
    if (!start) line += "\t" + badStartNote(entry);
    return line;
}

}  // namespace reminders
