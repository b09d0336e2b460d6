// Export and import through oa-host on the test server: the three formats
// read back by readers of their own (an RFC 4180 reader, unzip and the
// sheet's XML, a hand-written iCalendar reader in Python), the round trip into
// another staff member's schedule, rights, unknown staff, broken files, and
// that a failure writes or adds nothing.
#include "hostapp/database/database.h"
#include "hostapp/exchange/exchange.h"
#include "hostapp/exchange/ical_reader.h"
#include "hostapp/exchange/schedule_store.h"
#include "platform/text/gbk.h"
#include "tests/support/lost_answer_proxy.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <string>
#include <tuple>
#include <vector>

using testsupport::g;
using testsupport::u;

namespace {

using testsupport::HostRun;

// Two staff members; the first has entries with every kind of awkward text,
// inserted out of date order.
class Exchange : public ::testing::Test {
protected:
    // Five entries belong to S1: four in 2006, three of these in January. The counts in the export
    // tests come from this. The dates are stored as text, in which 2006年1月18日 sorts before
    // 2006年1月3日, so an export ordered by the plain text would fail.
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // invalid folder.
        ASSERT_TRUE(folder.isValid());
        db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES "
                "('S1','张三','0065',''),('S2','李四','0066','')");
        // Two operators for the rights cases: guest may import but not export, and viewer may not
        // import. The operator "demo", used by default below, is not added here.
        db.exec("INSERT INTO host_operator_rights (employee_number, menu_number, rights_text) VALUES "
                "('guest','001','02'),('viewer','001','05')");
        struct Row {
            const char *date, *start, *end, *kind, *title, *content, *remind, *attention;
        } rows[] = {
            {"2006年1月18日", "08:00", "09:00", "1", "=SUM(A1:A2)", "+1 -2 @x", "假", "真"},
            {"2006年1月5日", "09:05", "10:00", "0", "逗号,和\"引号\"", "第一行\n第二行\t制表；分号;", "真", "假"},
            {"2006年12月28日", "23:00", "23:59", "1", "-负数", "@提醒", "真", "真"},
            {"2006年1月3日", "14:30", "15:00", "0", "縗字", "GBK 独有的縗，反斜杠\\ 和 '单引号'", "假", "假"},
            {"2007年2月1日", "07:00", "07:30", "0", "来年", "二〇〇七", "假", "假"},
        };
        for (const Row& r : rows)
            db.exec(std::string("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,"
                                "`日志内容`,`是否提醒`,`是否关注`) VALUES ('S1','") +
                    r.date + "','" + r.start + "','" + r.end + "','" + r.kind + "','" + sql(r.title) + "','" +
                    sql(r.content) + "','" + r.remind + "','" + r.attention + "')");
        // Drains the change log, so that a test counts just the rows its own runs have written.
        db.takeLog();
    }

    // Doubles quotes and backslashes for a literal in single quotes: it's becomes it''s. Going
    // byte by byte works because the text is still UTF-8, where no byte of a longer character
    // equals either sign. In GBK the second byte of 縗 equals a backslash and would be doubled by
    // mistake.
    static std::string sql(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\'' || c == '\\') out += c;
            out += c;
        }
        return out;
    }

    // Gives a path in the test's temporary folder and creates nothing. The names are Chinese
    // literals in UTF-8, hence the explicit conversion.
    QString file(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    // Writes a file of the test's folder; false when it cannot be opened.
    bool writeFile(const char* name, const QByteArray& bytes) const {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(bytes);
        return true;
    }

    // `wrapper`, when given, is a command that runs oa-host and its arguments
    // (appended to it) in the place it makes.
    HostRun host(QStringList arguments, const char* operatorNumber = "demo", QStringList wrapper = {}) {
        arguments = QStringList{"--socket", QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET")), "--database",
                                QString::fromStdString(db.name()), "--operator", operatorNumber} +
                    arguments;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TZ", "Asia/Shanghai");
        if (!now.isEmpty()) environment.insert("OA_NOW", now);
        QProcess process;
        process.setProcessEnvironment(environment);
        const QString program = testsupport::hostProgram();
        if (wrapper.isEmpty())
            process.start(program, arguments);
        else
            process.start(wrapper.takeFirst(), wrapper + QStringList{program} + arguments);
        return testsupport::finishHost(process);
    }

    // One string per entry with the fields joined by "|", so two schedules can be compared as a
    // whole.
    std::vector<std::string> entriesOf(const char* staff) { return db.entriesOf(staff); }

    testsupport::TestDatabase db;
    QTemporaryDir folder;
    QString now;  // OA_NOW of the oa-host runs, when set
};

// A file that cannot be opened gives the same empty result as an empty file; callers compare with
// contents they know, so both show up as a failure.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// RFC 4180, read by hand: quoted fields with doubled quotes and line breaks.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
    // Starts with one row already open, because a row is added only when a line break is followed
    // by more text. A file that ends in CRLF therefore gives no empty last row, while a last line
    // without CRLF loses its final field and fails the check of the row's size.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    // wasQuoted remembers that the current field has already had its quotes. Without it a quote
    // after an empty quoted field would open the field a second time.
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one, and the second is skipped. The field
            // "a""b" is thus read as a"b, and the closing quote is one that no other quote
            // follows.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            rows.back().push_back(field), field.clear(), wasQuoted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field), field.clear(), wasQuoted = false;
            ++i;
            if (i + 1 < text.size()) rows.emplace_back();
        } else {
            // Line feeds inside a text must have been quoted by the export; one met out here means
            // that a field would break into two rows in a spreadsheet.
            EXPECT_NE(c, '\n') << "a bare line feed outside quotes";
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "a quote not closed";
    return rows;
}

TEST_F(Exchange, CsvHasTheHeaderRowAndEveryFieldWhole) {
    const HostRun run = host({"--export", file("日程.csv"), "--staff", "S1", "--year", "2006"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("导出 4 条日程"), std::string::npos) << run.out;
    const QByteArray bytes = contentsOf(file("日程.csv"));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const auto rows = readCsv(bytes.mid(3).toStdString());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"编号", "日程日期", "开始", "结束", "事务类型", "日程标题", "日程内容",
                                                 "提醒", "关注", "重复"}));
    // Date order, then the texts as stored; what a spreadsheet would run as
    // a formula begins with an apostrophe.
    const std::vector<std::vector<std::string>> expected = {
        {"2006年1月3日", "14:30", "15:00", "工作事务", "縗字", "GBK 独有的縗，反斜杠\\ 和 '单引号'", "假", "假"},
        {"2006年1月5日", "09:05", "10:00", "工作事务", "逗号,和\"引号\"", "第一行\n第二行\t制表；分号;", "真", "假"},
        {"2006年1月18日", "08:00", "09:00", "个人事务", "'=SUM(A1:A2)", "'+1 -2 @x", "假", "真"},
        {"2006年12月28日", "23:00", "23:59", "个人事务", "'-负数", "'@提醒", "真", "真"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i + 1].size(), 10u);
        EXPECT_EQ(rows[i + 1].back(), "");  // in no series
        EXPECT_EQ(std::vector<std::string>(rows[i + 1].begin() + 1, rows[i + 1].end() - 1), expected[i]);
        EXPECT_EQ(rows[i + 1][0], db.scalar("SELECT id FROM zg_rc WHERE `日志日期`='" + expected[i][0] + "'"));
    }
}

// Many entries read in the server's order come out in date order, then
// start time, then id (ties on the same day and time included), undated
// ones last.
TEST_F(Exchange, ExportSortsManyEntriesIntoDateOrder) {
    db.exec("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,"
            "`是否关注`) SELECT 'S2', IF(seq % 50 = 0, '未定', CONCAT(2006 + seq % 3, '年', 1 + seq * 7 % 12, '月', "
            "1 + seq * 13 % 28, '日')), CONCAT(LPAD(8 + seq % 3, 2, '0'), ':00'), '18:00', '0', CONCAT('第', seq, '条'), "
            "'', '假', '假' FROM seq_1_to_300 ORDER BY seq * 37 % 300");
    std::vector<std::string> expected;
    for (const auto& row : db.query("SELECT id FROM zg_rc WHERE `职工编号` = 'S2' ORDER BY `日志日期` = '未定', "
                                    "`日志日期序`, `开始时间`, id"))
        expected.push_back(row[0]);
    const HostRun run = host({"--export", file("李四.csv"), "--staff", "S2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = readCsv(contentsOf(file("李四.csv")).mid(3).toStdString());
    std::vector<std::string> written;
    for (std::size_t i = 1; i < rows.size(); ++i) written.push_back(rows[i].at(0));
    EXPECT_EQ(written, expected);
}

// The parts of the workbook a spreadsheet program reads, by unzip and XML.
struct Sheet {
    // The map also keeps "r", the cell's reference. A cell without a value has no "v" at all, so
    // reading it with at("v") throws instead of passing as an empty text.
    std::vector<std::vector<std::map<std::string, std::string>>> rows;  // cells: "t", "s", "v" (value or inline text)
    std::string pane, autoFilter;
    std::vector<double> widths;
};

// The option -p sends the part to standard output, so nothing is unpacked to disk. If unzip or the
// part is missing, the result is empty, which readSheet then reports as an XML error.
QByteArray unzipped(const QString& xlsx, const char* part) {
    QProcess unzip;
    unzip.start("unzip", {"-p", xlsx, part});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

// Walks through the XML once and keeps what the tests look at. Values are taken from "v" elements
// and from texts held in the cell itself; an index into a shared string table would come back as a
// bare number and fail the text comparisons.
Sheet readSheet(const QString& xlsx) {
    Sheet sheet;
    QXmlStreamReader xml(unzipped(xlsx, "xl/worksheets/sheet1.xml"));
    std::map<std::string, std::string>* cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const QString name = xml.name().toString();
        const auto attribute = [&](const char* a) { return xml.attributes().value(QLatin1String(a)).toString().toStdString(); };
        if (name == "row") {
            sheet.rows.emplace_back();
        } else if (name == "c") {
            sheet.rows.back().push_back({{"t", attribute("t")}, {"s", attribute("s")}, {"r", attribute("r")}});
            // Set anew for each cell, because the push_back above may move the row's cells and
            // leave the old pointer dangling.
            cell = &sheet.rows.back().back();
        } else if ((name == "v" || name == "t") && cell) {
            (*cell)["v"] = xml.readElementText().toStdString();
        } else if (name == "pane") {
            // Joins the number of rows above the split and the pane's state, so a header row that
            // stays in place reads "1 frozen".
            sheet.pane = attribute("ySplit") + " " + attribute("state");
        } else if (name == "autoFilter") {
            sheet.autoFilter = attribute("ref");
        } else if (name == "col") {
            // Counts elements, not columns: one "col" element may cover several columns, so the
            // test's nine widths need one element for each column.
            sheet.widths.push_back(std::stod(attribute("width")));
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheet;
}

// The number format and boldness of each cell style.
std::vector<std::pair<std::string, bool>> readStyles(const QString& xlsx) {
    // Format 0 is built in and has no entry in the file, so it is put in by hand. Another built-in
    // number without an entry would give an empty format name.
    std::map<std::string, std::string> formats = {{"0", "General"}};
    std::vector<bool> boldFonts;
    std::vector<std::pair<std::string, bool>> styles;
    QXmlStreamReader xml(unzipped(xlsx, "xl/styles.xml"));
    // The flags limit the reading to the right lists: "xf" elements also occur under cellStyleXfs
    // and "font" elements in conditional formats. Counting those would shift the indexes by which
    // cells find their style and styles find their font.
    bool inCellXfs = false, inFonts = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.name().toString();
        if (xml.isEndElement() && name == "cellXfs") inCellXfs = false;
        if (xml.isEndElement() && name == "fonts") inFonts = false;
        if (!xml.isStartElement()) continue;
        const auto attribute = [&](const char* a) { return xml.attributes().value(QLatin1String(a)).toString().toStdString(); };
        if (name == "numFmt") formats[attribute("numFmtId")] = attribute("formatCode");
        if (name == "fonts") inFonts = true;
        // Each font starts as not bold, and a "b" element inside it changes the last one added.
        // The position in the vector is the fontId used by the styles.
        if (inFonts && name == "font") boldFonts.push_back(false);
        if (inFonts && name == "b") boldFonts.back() = true;
        if (name == "cellXfs") inCellXfs = true;
        if (inCellXfs && name == "xf") {
            // The leading zero turns a missing attribute into 0 instead of letting stoul throw.
            // Fonts stand before cellXfs in the styles part, so the font's boldness is already
            // known here.
            const std::size_t font = std::stoul("0" + attribute("fontId"));
            styles.push_back({formats[attribute("numFmtId")], font < boldFonts.size() && boldFonts[font]});
        }
    }
    return styles;
}

// The sheet as a spreadsheet program shows it, drawn from what the reader
// found: widths, the bold header, the frozen line under it, the filter
// buttons, dates and times in their formats (for the documentation's picture,
// written where OA_EXPORT_PICTURE says).
void drawSheet(const Sheet& sheet, const std::vector<std::pair<std::string, bool>>& styles, const QString& file) {
    const int rowHeight = 24, headerWidth = 32;
    std::vector<int> widths;
    int total = headerWidth;
    // Turns a width in characters into pixels, seven for each character and five for padding: a
    // width of 10 gives 75 pixels. emplace_back returns the new element, so the total grows in the
    // same step.
    for (double w : sheet.widths) total += widths.emplace_back(static_cast<int>(w * 7 + 5));
    // One row more than the sheet has, for the strip of column letters; the extra pixel each way
    // leaves room for the last grid line.
    QImage image(total + 1, rowHeight * (static_cast<int>(sheet.rows.size()) + 1) + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("AR PL UMing CN"));
    font.setPixelSize(13);
    p.setFont(font);
    p.fillRect(0, 0, image.width(), rowHeight, QColor(236, 236, 236));
    p.fillRect(0, 0, headerWidth, image.height(), QColor(236, 236, 236));
    int x = headerWidth;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        p.setPen(QColor(90, 90, 90));
        // A single letter is enough up to 26 columns; the exported sheet has nine.
        p.drawText(QRect(x, 0, widths[c], rowHeight), Qt::AlignCenter, QString(QChar('A' + int(c))));
        x += widths[c];
    }
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const int y = rowHeight * static_cast<int>(r + 1);
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRect(0, y, headerWidth, rowHeight), Qt::AlignCenter, QString::number(r + 1));
        x = headerWidth;
        // Stops at the shorter of the two lists, so a row with more cells than known widths is cut
        // off instead of reading past the end.
        for (std::size_t c = 0; c < sheet.rows[r].size() && c < widths.size(); ++c) {
            const auto& cell = sheet.rows[r][c];
            const std::size_t style = std::stoul("0" + cell.at("s"));
            // A cell whose style number is not in the list is drawn plainly, as General and not
            // bold.
            const auto [format, bold] = style < styles.size() ? styles[style] : std::pair<std::string, bool>{"General", false};
            QString text = QString::fromStdString(cell.count("v") ? cell.at("v") : "");
            if (cell.at("t").empty() && !text.isEmpty()) {
                const double value = text.toDouble();
                // Day numbers count from 30 December 1899, so 38720 becomes 2006-01-03. Times are
                // fractions of a day: 29/48 of 86400 seconds is 52200, or 14:30, and the added 0.5
                // rounds a fraction that came out slightly too small.
                if (format == "yyyy-mm-dd") text = QDate(1899, 12, 30).addDays(static_cast<qint64>(value)).toString("yyyy-MM-dd");
                else if (format == "hh:mm") text = QTime(0, 0).addSecs(static_cast<int>(value * 86400 + 0.5)).toString("hh:mm");
            }
            text.replace('\n', ' ').replace('\t', ' ');
            QFont cellFont = font;
            cellFont.setBold(bold);
            p.setFont(cellFont);
            p.setPen(Qt::black);
            // Just the ids in the first column are set to the right; dates and times are numbers
            // too but stay on the left.
            const bool number = cell.at("t").empty() && c == 0;
            // Leaves four pixels free on each side, and 16 more in the header row so that the text
            // does not run under the filter button.
            p.drawText(QRect(x + 4, y, widths[c] - 8 - (r == 0 ? 16 : 0), rowHeight),
                       Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), p.fontMetrics().elidedText(text, Qt::ElideRight, widths[c] - 8 - (r == 0 ? 16 : 0)));
            if (r == 0) {  // the filter button
                const QRect button(x + widths[c] - 18, y + 4, 15, 15);
                p.setPen(QColor(150, 150, 150));
                p.setBrush(QColor(250, 250, 250));
                p.drawRect(button);
                p.setBrush(QColor(80, 80, 80));
                p.drawPolygon(QPolygon({QPoint(button.left() + 4, button.top() + 6), QPoint(button.right() - 3, button.top() + 6),
                                        QPoint(button.center().x(), button.bottom() - 4)}));
                p.setBrush(Qt::NoBrush);
            }
            x += widths[c];
        }
    }
    p.setPen(QColor(212, 212, 212));
    for (int y = rowHeight; y < image.height(); y += rowHeight) p.drawLine(0, y, image.width(), y);
    x = headerWidth;
    p.drawLine(x, 0, x, image.height());
    for (int w : widths) {
        x += w;
        p.drawLine(x, 0, x, image.height());
    }
    // Two row heights down is the lower edge of the header row, since the strip of column letters
    // takes the first.
    p.setPen(QPen(QColor(110, 110, 110), 2));  // the frozen pane's line
    p.drawLine(0, 2 * rowHeight, image.width(), 2 * rowHeight);
    // Ends the painting before the image is saved, so that nothing is still drawing on it.
    p.end();
    EXPECT_TRUE(image.save(file));
}

TEST_F(Exchange, XlsxHasABoldFrozenFilteredHeaderAndRealDatesAndTimes) {
    const HostRun run = host({"--export", file("日程.xlsx"), "--staff", "S1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sheet sheet = readSheet(file("日程.xlsx"));
    const auto styles = readStyles(file("日程.xlsx"));
    ASSERT_EQ(sheet.rows.size(), 6u);
    const std::vector<std::string> header = {"编号",     "日程日期", "开始", "结束", "事务类型",
                                             "日程标题", "日程内容", "提醒", "关注", "重复"};
    ASSERT_EQ(sheet.rows[0].size(), header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        EXPECT_EQ(sheet.rows[0][c].at("v"), header[c]);
        const std::size_t style = std::stoul("0" + sheet.rows[0][c].at("s"));
        ASSERT_LT(style, styles.size());
        EXPECT_TRUE(styles[style].second) << "header cell " << c << " is not bold";
    }
    EXPECT_EQ(sheet.pane, "1 frozen");
    EXPECT_EQ(sheet.autoFilter, "A1:J6");
    EXPECT_EQ(sheet.widths.size(), header.size());
    // 2006-01-03 is day 38720 of Excel's calendar; 14:30 is 29/48 of a day.
    const auto& first = sheet.rows[1];
    EXPECT_EQ(first[1].at("t"), "");
    EXPECT_DOUBLE_EQ(std::stod(first[1].at("v")), 38720.0);
    EXPECT_EQ(styles.at(std::stoul(first[1].at("s"))).first, "yyyy-mm-dd");
    EXPECT_NEAR(std::stod(first[2].at("v")), 29.0 / 48.0, 1e-9);
    EXPECT_EQ(styles.at(std::stoul(first[2].at("s"))).first, "hh:mm");
    EXPECT_EQ(first[5].at("v"), "縗字");
    // A formula-looking title is text, never a formula.
    EXPECT_EQ(sheet.rows[3][5].at("v"), "=SUM(A1:A2)");
    EXPECT_NE(sheet.rows[3][5].at("t"), "");
    EXPECT_EQ(sheet.rows[2][6].at("v"), "第一行\n第二行\t制表；分号;");
    EXPECT_EQ(sheet.rows[5][5].at("v"), "来年");
    if (const char* picture = std::getenv("OA_EXPORT_PICTURE")) drawSheet(sheet, styles, QString::fromLocal8Bit(picture));
}

// Hands the path to the script and takes one JSON object from its output. If the output is not
// JSON the object is empty, and the callers' checks on its contents fail.
QJsonObject readWithPython(const QString& ics) {
    QProcess python;
    python.start("python3", {QStringLiteral(OA_EXCHANGE_TEST_DIR "/read_ics.py"), ics});
    python.waitForFinished(30000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// January 2006 holds three entries, and each has its part: the first has neither flag and so
// neither alarm nor priority, the second has the reminder, the third the attention flag.
TEST_F(Exchange, IcsHasOneEventPerEntryInTheSystemZoneWithAlarmsAndPriorities) {
    const HostRun run = host({"--export", file("日程.ics"), "--staff", "S1", "--year", "2006", "--month", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject calendar = readWithPython(file("日程.ics"));
    EXPECT_EQ(calendar["calendar"].toObject()["VERSION"].toString(), "2.0");
    EXPECT_TRUE(calendar["zones"].toArray().contains(QStringLiteral("Asia/Shanghai")));
    const QJsonArray events = calendar["events"].toArray();
    ASSERT_EQ(events.size(), 3);
    const std::string databaseId = db.scalar("SELECT value FROM host_settings WHERE name='database_id'");
    // Fatal, because an empty id would let the comparison below accept a UID that ends in a bare
    // "@".
    ASSERT_FALSE(databaseId.empty());
    // Missing properties come out as an empty string, so a wrong name shows up as a failed
    // comparison and not as a crash.
    const auto value = [](const QJsonValue& event, const char* name) {
        return event.toObject()[name].toObject()["value"].toString().toStdString();
    };
    const QJsonValue first = events[0], second = events[1], third = events[2];
    // The UID joins table, row id and database id. Row ids repeat from one database to the next,
    // so the last part keeps entries of two databases apart.
    EXPECT_EQ(value(first, "UID"), "zg_rc-" + db.scalar("SELECT id FROM zg_rc WHERE `日志日期`='2006年1月3日'") + "@" + databaseId);
    EXPECT_EQ(value(first, "DTSTART"), "20060103T143000");
    // The start is local time with the zone named beside it, which is why 14:30 appears unchanged
    // in the value.
    EXPECT_EQ(first.toObject()["DTSTART"].toObject()["params"].toObject()["TZID"].toString(), "Asia/Shanghai");
    EXPECT_EQ(value(first, "DTEND"), "20060103T150000");
    EXPECT_EQ(value(first, "SUMMARY"), "縗字");
    EXPECT_EQ(value(first, "CATEGORIES"), "工作事务");
    EXPECT_TRUE(first.toObject()["alarms"].toArray().isEmpty());
    EXPECT_FALSE(first.toObject().contains("PRIORITY"));
    EXPECT_EQ(value(second, "SUMMARY"), "逗号,和\"引号\"");
    EXPECT_EQ(value(second, "DESCRIPTION"), "第一行\n第二行\t制表；分号;");
    const QJsonArray alarms = second.toObject()["alarms"].toArray();
    ASSERT_EQ(alarms.size(), 1);
    EXPECT_EQ(alarms[0].toObject()["ACTION"].toString(), "DISPLAY");
    EXPECT_EQ(alarms[0].toObject()["TRIGGER"].toString(), "-PT5M");
    EXPECT_EQ(value(third, "PRIORITY"), "1");
    EXPECT_EQ(value(third, "CATEGORIES"), "个人事务");
    EXPECT_EQ(value(third, "SUMMARY"), "=SUM(A1:A2)");
    // libical's own parser reads it back as well.
    const exchange::CalendarReading again =
        exchange::readCalendarFile(QFile::encodeName(file("日程.ics")).toStdString());
    EXPECT_TRUE(again.ok) << u(again.error);
    EXPECT_EQ(again.events.size(), 3u);
}

// Dates and times are read as everywhere else (forms::readDate,
// forms::readTime): an entry dated with a blank around its date, with a
// leading zero or with a one-digit hour is in its month's export at its time;
// a text that names no day is in none.
TEST_F(Exchange, IcsReadsDatesAndTimesInTheirStoredForms) {
    struct Row {
        const char *date, *start;
    } rows[] = {
        {"2006年1月5日 ", "09:30"}, {" 2006年1月6日", "9:30"},  {"2006年01月07日", " 09:30 "},
        {"2006年1月8日x", "09:30"}, {"2006年2月5日 ", "09:30"},
    };
    for (const Row& r : rows)
        db.exec(std::string("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,"
                            "`日志内容`,`是否提醒`,`是否关注`) VALUES ('S2','") +
                r.date + "','" + r.start + "','10:00','0','例会','内容','假','假')");
    const HostRun run = host({"--export", file("一月.ics"), "--staff", "S2", "--year", "2006", "--month", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> starts;
    for (const QByteArray& line : contentsOf(file("一月.ics")).split('\n'))
        if (line.startsWith("DTSTART;TZID=")) starts.push_back(line.trimmed().toStdString());  // not the zone's own
    EXPECT_EQ(starts, (std::vector<std::string>{"DTSTART;TZID=Asia/Shanghai:20060105T093000",
                                                "DTSTART;TZID=Asia/Shanghai:20060106T093000",
                                                "DTSTART;TZID=Asia/Shanghai:20060107T093000"}));
}

// The round trip is the strictest check on the texts: commas, quotes, line breaks, backslashes and
// 縗 must survive escaping for iCalendar, conversion to GBK and escaping for SQL.
TEST_F(Exchange, ExportImportIntoAnotherStaffMemberGivesTheSameEntriesOnce) {
    ASSERT_EQ(host({"--export", file("张三.ics"), "--staff", "S1"}).status, 0);
    HostRun run = host({"--import", file("张三.ics"), "--staff", "S2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 5 条日程，跳过 0 条。\n");
    EXPECT_EQ(entriesOf("S2"), entriesOf("S1"));
    // One change-log row per entry, with the statement that added it.
    const auto log = db.takeLog();
    ASSERT_EQ(log.size(), 5u);
    for (const auto& row : log) {
        EXPECT_EQ(row.operationCode, "00010");
        EXPECT_EQ(row.moduleCode, "008");
        EXPECT_EQ(row.employeeNumber, "demo");
        // rfind with position 0 looks at the beginning alone, so this is a test of how the text
        // starts.
        EXPECT_EQ(row.detail.rfind("zg_rc|insert into zg_rc (", 0), 0u) << row.detail;
        EXPECT_NE(row.detail.find("'S2'"), std::string::npos);
    }
    // The statement as the window writes it, its texts escaped for the server.
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const testsupport::TestDatabase::LogRow& row) {
                               return row.detail ==
                                      "zg_rc|insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,"
                                      "`日志标题`,`日志内容`,`是否提醒`,`是否关注`) values ('S2','2006年1月3日','14:30',"
                                      "'15:00','0','縗字','GBK 独有的縗，反斜杠\\\\ 和 \\'单引号\\'','假','假')";
                           }),
              log.end());
    // The same file again, or into the schedule it came from: nothing twice.
    run = host({"--import", file("张三.ics"), "--staff", "S2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 0 条日程，跳过 5 条：已导入过或已在日程中 5 条。\n");
    // S1 never imported this file, but its entries are the ones the file was made from, so all
    // five must be recognised as already in the schedule.
    run = host({"--import", file("张三.ics"), "--staff", "S1"});
    EXPECT_EQ(run.out, "导入 0 条日程，跳过 5 条：已导入过或已在日程中 5 条。\n");
    // Five entries for each of the two staff members; any double would raise the count.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "10");
    EXPECT_TRUE(db.takeLog().empty());
}

TEST_F(Exchange, TheSummaryCountsWhatWasSkippedReplacedAndCut) {
    ASSERT_TRUE(writeFile("外来.ics",
                          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                          "BEGIN:VEVENT\r\nUID:x1\r\nDTSTART:20260105T003000Z\r\nSUMMARY:表情😀和縗\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:x2\r\nDTSTART:20260105T083000\r\nRRULE:FREQ=SOMETIMES\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:x3\r\nSUMMARY:无开始\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:x1\r\nDTSTART:20260105T083000\r\nSUMMARY:同一个 UID\r\nEND:VEVENT\r\n"
                          "END:VCALENDAR\r\n"));
    const HostRun run = host({"--import", file("外来.ics"), "--staff", "S2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 1 条日程，跳过 3 条：已导入过或已在日程中 1 条，重复规则无法展开 1 "
                       "条（无法读取重复规则：FREQ=SOMETIMES），"
                       "没有可用的开始时间 1 条。"
                       "1 个字符无法用 GBK 保存，已换成“?”。\n");
    EXPECT_EQ(entriesOf("S2"), (std::vector<std::string>{"2026年1月5日|08:30|08:30|0|表情?和縗||假|假|"}));
}

// Files as other programs write them come in whole: "€" in the texts (which
// the server's gbk does not hold) as "?", several calendars in one file, a
// zone name found nowhere read as local time, each counted in the summary.
TEST_F(Exchange, EuroSignsStreamsAndUnknownZonesComeInAndAreCounted) {
    ASSERT_TRUE(writeFile("别处.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                      "BEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20270203T090000\r\nSUMMARY:价格 €5 会议\r\n"
                                      "DESCRIPTION:共 €12\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
                                      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                                      "BEGIN:VEVENT\r\nUID:e2\r\nDTSTART;TZID=Nowhere/Unknown:20270204T100000\r\n"
                                      "SUMMARY:第二个日历\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
    const HostRun run = host({"--import", file("别处.ics"), "--staff", "S2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "导入 2 条日程，跳过 0 条。时区未知，按本机时间导入 1 条。2 个字符无法用 GBK 保存，已换成“?”。\n");
    EXPECT_EQ(entriesOf("S2"), (std::vector<std::string>{"2027年2月3日|09:00|09:00|0|价格 ?5 会议|共 ?12|假|假|",
                                                         "2027年2月4日|10:00|10:00|0|第二个日历||假|假|"}));
}

// What the server refuses is said in words of the system with the server's
// code, never as the server's own English text.
TEST_F(Exchange, AServerRefusalIsSaidWithItsCodeNotTheServersText) {
    std::vector<exchange::ImportedEvent> events(1);
    events[0].uid = "refused";
    // The lone byte 0x80 is no character of the server's gbk.
    events[0].entry = exchange::Entry{0,   g("2026年1月5日"),         2026, 1,     5,     "08:00", "09:00",
                                      "0", g("价格 ") + "\x80" + "5", "",   false, false, {},      {}};
    const exchange::ImportResult result = exchange::importEvents(db.mysql(), "demo", "S2", events);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(u(result.error), "数据库拒绝保存其中的文字：有数据库的字符集存不下的字符（数据库错误 1366）");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S2'"), "0");
}

// Every character of the BMP, of the plane after it and the tag characters:
// the GBK the system converts to is the server's own gbk, character for
// character ("?" where the server has none), so the server takes every text.
TEST_F(Exchange, TextsConvertToGbkAsTheServerConvertsThem) {
    std::string utf8;
    const auto add = [&](char32_t c) {
        if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
        }
        utf8 += char(0x80 | (c & 0x3F));
    };
    for (char32_t c = 0x80; c < 0x20000; ++c)
        if (c < 0xD800 || c > 0xDFFF) add(c);
    for (char32_t c = 0xE0000; c < 0xE0200; ++c) add(c);
    const QByteArray hex = QByteArray::fromStdString(utf8).toHex().toUpper();
    const std::string server = db.scalar("SELECT HEX(CONVERT(_utf8mb4 X'" + hex.toStdString() + "' USING gbk))");
    const std::string ours = QByteArray::fromStdString(gbk::fromUtf8(utf8)).toHex().toUpper().toStdString();
    ASSERT_FALSE(server.empty());
    if (ours != server) {
        std::size_t at = 0;
        while (at < ours.size() && at < server.size() && ours[at] == server[at]) ++at;
        ADD_FAILURE() << "first difference at hex digit " << at << ": ours " << ours.substr(at, 16) << ", the server's "
                      << server.substr(at, 16);
    }
}

// Whatever goes wrong, oa-host says why, ends with a nonzero status and
// writes or adds nothing; a file that was there stays as it was.
TEST_F(Exchange, FailuresWriteAndAddNothing) {
    ASSERT_TRUE(writeFile("旧.csv", "old contents"));
    ASSERT_EQ(host({"--export", file("好.ics"), "--staff", "S1"}).status, 0);
    const QByteArray sound = contentsOf(file("好.ics"));
    const auto write = [&](const char* name, const QByteArray& bytes) {
        EXPECT_TRUE(writeFile(name, bytes));
        return file(name);
    };
    struct Case {
        const char* name;
        QStringList arguments;
        const char* operatorNumber;
        int status;
        const char* says;  // part of what oa-host says on stderr
    } cases[] = {
        {"unknown staff, export", {"--export", file("旧.csv"), "--staff", "S9"}, "demo", 1, "没有员工编号为 S9 的职工"},
        {"unknown staff, import", {"--import", file("好.ics"), "--staff", "S9"}, "demo", 1, "没有员工编号为 S9 的职工"},
        {"no print right, export", {"--export", file("旧.csv"), "--staff", "S1"}, "guest", 3, "没有导出"},
        {"no right, import", {"--import", file("好.ics"), "--staff", "S2"}, "viewer", 3, "没有导入"},
        {"unknown operator", {"--import", file("好.ics"), "--staff", "S2"}, "nobody", 3, "没有这个操作员"},
        {"garbage", {"--import", write("乱码.ics", "\x89PNG\r\n\x1a\n garbage"), "--staff", "S2"}, "demo", 1, "不是 iCalendar"},
        {"a CSV file", {"--import", file("旧.csv"), "--staff", "S2"}, "demo", 1, "不是 iCalendar"},
        {"cut off", {"--import", write("半个.ics", sound.left(sound.size() / 2)), "--staff", "S2"}, "demo", 1, "不完整"},
        {"missing file", {"--import", file("没有.ics"), "--staff", "S2"}, "demo", 1, "无法读取文件"},
        {"unknown extension", {"--export", file("旧.txt"), "--staff", "S1"}, "demo", 1, "不认识的文件类型"},
        {"folder missing", {"--export", file("没有/新.csv"), "--staff", "S1"}, "demo", 1, "无法写入文件"},
        {"no staff", {"--export", file("旧.csv")}, "demo", 2, "--staff"},
        {"month without year", {"--export", file("旧.csv"), "--staff", "S1", "--month", "2"}, "demo", 2, "--month"},
        {"month 13", {"--export", file("旧.csv"), "--staff", "S1", "--year", "2006", "--month", "13"}, "demo", 2, "--month"},
    };
    db.takeLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = host(c.arguments, c.operatorNumber);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(contentsOf(file("旧.csv")), "old contents");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`<>'S1'"), "0");
    EXPECT_TRUE(db.takeLog().empty());
    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder.path()).entryList({"*.??????"}, QDir::Files), QStringList());
    // The operator with only the right to use the module may import.
    EXPECT_EQ(host({"--import", file("好.ics"), "--staff", "S2"}, "guest").status, 0);
}

// Every format replaces a file only by a whole one that keeps the old file's
// mode, and makes a new one with the usual mode (0666 less the umask); no
// temporary file is left beside it.
TEST_F(Exchange, ReplacedFilesKeepTheirModeAndNewOnesGetTheUsualOne) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const char* name : {"模式.csv", "模式.xlsx", "模式.ics"}) {
        SCOPED_TRACE(name);
        const QByteArray path = QFile::encodeName(file(name));
        ASSERT_EQ(host({"--export", file(name), "--staff", "S1"}).status, 0);
        struct stat made {};
        ASSERT_EQ(::stat(path.constData(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, 0666 & ~mask);
        const QByteArray first = contentsOf(file(name));
        ASSERT_EQ(::chmod(path.constData(), 0640), 0);
        db.exec("UPDATE zg_rc SET `日志标题`='换了' WHERE `日志标题`='来年'");
        ASSERT_EQ(host({"--export", file(name), "--staff", "S1"}).status, 0);
        struct stat replaced {};
        ASSERT_EQ(::stat(path.constData(), &replaced), 0);
        EXPECT_EQ(replaced.st_mode & 07777, 0640u);
        EXPECT_NE(contentsOf(file(name)), first);
        db.exec("UPDATE zg_rc SET `日志标题`='来年' WHERE `日志标题`='换了'");
    }
    EXPECT_EQ(QDir(folder.path()).entryList({"*.??????"}, QDir::Files), QStringList());
}

// Export, import and export again: what the first export writes is read
// back, and the second and third files are the same bytes (their UIDs, which
// name each schedule's own rows, numbered in order). Entries the calendar
// cannot say as they are stored are written as documented and counted; a
// place and an alarm's own lead come back with their entry; blanks stay.
TEST_F(Exchange, ExportImportExportGivesTheSameFileAgain) {
    now = "2027-01-04T23:45:00";
    db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES ('S3','李四','0066','')");
    db.exec(
        "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,"
        "`是否关注`) VALUES "
        "('S1','2006年2月1日','9点','10:00','0','九点','','假','假'),"
        "('S1','2006年2月2日','13:00','12:00','0','倒过来','','真','假'),"
        "('S1','2006年2月3日','13:00','13:00','0','零长','','假','假'),"
        "('S1','2006年2月4日','13:00','一点','0','无结束','','假','假'),"
        "('S1','3000年1月1日','09:00','10:00','1','三千年','','假','假'),"
        "('S1','9999年12月31日','23:00','23:59','0','最后','','假','假'),"
        "('S1','2006年2月5日','08:00','09:00','0',' 空格 结尾 ',' 内容 两头 ','假','假')");
    QFile outside(file("外来.ics"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:o1\r\nDTSTART:20260105T010000Z\r\n"
                  "DTEND:20260105T020000Z\r\nSUMMARY:例会\r\nLOCATION:三楼会议室\r\nATTENDEE:mailto:a@example.com\r\n"
                  "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:o2\r\nDTSTART:20260106T010000Z\r\nSUMMARY:出差\r\n"
                  "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P1D\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    outside.close();
    HostRun run = host({"--import", file("外来.ics"), "--staff", "S1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 2 条日程，跳过 0 条。未导入的属性：ATTENDEE 1。\n");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(IFNULL(d.location,'-'),'|',d.remind_lead_minutes) ORDER BY z.id) "
                        "FROM host_entry_details d JOIN zg_rc z ON z.id = d.entry_id WHERE z.`职工编号`='S1'"),
              "三楼会议室|30,-|1440");

    run = host({"--export", file("一.ics"), "--staff", "S1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("，1 条开始时间无法识别，按全天写入，2 条结束时间无法识别或早于开始，未写结束时间。"),
              std::string::npos)
        << run.out;
    const QByteArray first = contentsOf(file("一.ics"));
    EXPECT_NE(first.indexOf("LOCATION:三楼会议室\r\n"), -1);
    EXPECT_NE(first.indexOf("TRIGGER:-PT30M\r\n"), -1);
    EXPECT_NE(first.indexOf("TRIGGER:-P1D\r\n"), -1);
    EXPECT_NE(first.indexOf("SUMMARY: 空格 结尾 \r\n"), -1);
    EXPECT_NE(first.indexOf("DTSTART;VALUE=DATE:20060201\r\n"), -1);
    EXPECT_NE(first.indexOf("DTSTART;TZID=Asia/Shanghai:30000101T090000\r\n"), -1);
    // No event ends at or before its start.
    for (qsizetype at = 0; (at = first.indexOf("DTSTART;TZID=", at)) != -1; ++at) {
        const qsizetype line = first.indexOf("\r\n", at);
        const QByteArray start = first.mid(first.indexOf(':', at) + 1, line - first.indexOf(':', at) - 1);
        if (first.mid(line + 2, 13) == "DTEND;TZID=As") {
            const qsizetype endLine = first.indexOf("\r\n", line + 2);
            const QByteArray end =
                first.mid(first.indexOf(':', line + 2) + 1, endLine - first.indexOf(':', line + 2) - 1);
            EXPECT_LT(start, end) << start.toStdString();
        }
    }

    const auto uidsNumbered = [](QByteArray text) {
        int n = 0;
        for (qsizetype at = 0; (at = text.indexOf("\r\nUID:", at)) != -1;) {
            const qsizetype end = text.indexOf("\r\n", at + 2);
            text.replace(at + 6, end - at - 6, QByteArray::number(++n));
            at += 6;
        }
        return text;
    };
    for (const auto& [from, into, written] :
         {std::tuple{"一.ics", "S2", "二.ics"}, std::tuple{"二.ics", "S3", "三.ics"}}) {
        SCOPED_TRACE(into);
        run = host({"--import", file(from), "--staff", into});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("导入 14 条日程，跳过 0 条。", 0), 0u) << run.out;
        run = host({"--export", file(written), "--staff", into});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const QByteArray second = uidsNumbered(contentsOf(file("二.ics"))),
                     third = uidsNumbered(contentsOf(file("三.ics")));
    EXPECT_FALSE(second.isEmpty());
    EXPECT_EQ(second.toStdString(), third.toStdString());
    EXPECT_EQ(db.scalar("SELECT `日志标题` FROM zg_rc WHERE `职工编号`='S3' AND `日志日期`='2006年2月5日'"),
              " 空格 结尾 ");
    EXPECT_EQ(db.scalar("SELECT `日志内容` FROM zg_rc WHERE `职工编号`='S3' AND `日志日期`='2006年2月5日'"),
              " 内容 两头 ");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S3' AND `日志日期` LIKE '3000年%'"), "1");
}

// Series leave as one event each: a rule with its RRULE, an EXDATE for the
// occurrence removed, a RECURRENCE-ID event for the one changed (the
// series' UID on both) and the VTIMEZONE of its zone; a span as one event
// over its days. Imported into another staff member they give the same
// entries and the same series, and into their own schedule nothing. An
// export of part of a series writes its entries as events of their own.
// CSV and Excel keep one row per entry with the series in words.
TEST_F(Exchange, SeriesGoOutAsOneEventEachAndComeBackTheSame) {
    now = "2027-01-04T10:00:00";
    const std::string ny = ";TZID=America/New_York:", here = ";TZID=Asia/Shanghai:";
    ASSERT_TRUE(writeFile(
        "系列.ics", ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:w\r\nDTSTART" + ny +
                     "20270322T090000\r\nDTEND" + ny + "20270322T100000\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE" + ny +
                     "20270405T090000\r\nSUMMARY:例会\r\n"
                     "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:w\r\nRECURRENCE-ID" +
                     ny + "20270329T090000\r\nDTSTART" + ny + "20270330T100000\r\nDTEND" + ny +
                     "20270330T110000\r\nSUMMARY:改期\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:w\r\nRECURRENCE-ID" +
                     ny + "20270412T090000\r\nDTSTART" + ny +
                     "20270412T090000\r\nSTATUS:CANCELLED\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:trip\r\nDTSTART" +
                     here + "20270301T080000\r\nDTEND" + here +
                     "20270303T120000\r\nSUMMARY:出差\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:p\r\nDTSTART" +
                     here +
                     "20270310T090000\r\nSUMMARY:单独\r\nEND:VEVENT\r\n"
                     "END:VCALENDAR\r\n")
                        .c_str()));
    HostRun run = host({"--import", file("系列.ics"), "--staff", "S1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 1 个重复日程共 3 条日程，1 个多日日程共 3 条日程，另 1 条日程，跳过 0 条。\n");

    run = host({"--export", file("全部.ics"), "--staff", "S1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("导出 12 条日程到 ", 0), 0u) << run.out;
    const QByteArray whole = contentsOf(file("全部.ics"));
    const std::string rule = db.scalar("SELECT series_id FROM host_entry_series WHERE kind = 'rule'");
    const std::string span = db.scalar("SELECT series_id FROM host_entry_series WHERE kind = 'span'");
    EXPECT_EQ(whole.count("BEGIN:VEVENT"), 5 + 1 + 2 + 1);
    EXPECT_EQ(whole.count(QByteArray::fromStdString("UID:zg_rc-series-" + rule + "@")), 2);
    EXPECT_EQ(whole.count(QByteArray::fromStdString("UID:zg_rc-series-" + span + "@")), 1);
    for (const char* line :
         {"TZID:America/New_York\r\n", "DTSTART;TZID=America/New_York:20270322T090000\r\n",
          "DTEND;TZID=America/New_York:20270322T100000\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"
          "EXDATE;TZID=America/New_York:20270405T090000\r\nEXDATE;TZID=America/New_York:20270412T090000\r\n",
          "RECURRENCE-ID;TZID=America/New_York:20270329T090000\r\nSUMMARY:改期\r\n",
          "DTSTART;TZID=Asia/Shanghai:20270301T080000\r\nDTEND;TZID=Asia/Shanghai:20270303T120000\r\n"})
        EXPECT_NE(whole.indexOf(line), -1) << line;
    EXPECT_EQ(whole.count("RRULE:FREQ=WEEKLY;COUNT"), 1);

    run = host({"--import", file("全部.ics"), "--staff", "S2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 1 个重复日程共 3 条日程，1 个多日日程共 3 条日程，另 6 条日程，跳过 0 条。\n");
    EXPECT_EQ(entriesOf("S2"), entriesOf("S1"));
    const auto seriesOf = [&](const char* staff) {
        return db.query("SELECT s.kind, s.rrule, s.first_start, s.time_zone, s.cut, GROUP_CONCAT(CONCAT("
                        "e.original_start, '/', e.changed, '/', IFNULL(CONCAT(z.`日志日期`, ' ', z.`开始时间`, '-', "
                        "z.`结束时间`, ' ', z.`日志标题`), '-')) ORDER BY e.original_start) FROM host_entry_series s "
                        "JOIN host_entry_series_entries e ON e.series_id = s.series_id LEFT JOIN zg_rc z ON z.id = "
                        "e.entry_id WHERE s.staff_number = '" +
                        std::string(staff) + "' GROUP BY s.series_id ORDER BY s.kind");
    };
    const auto own = seriesOf("S1");
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0], (std::vector<std::string>{
                          "rule", "FREQ=WEEKLY;COUNT=5", "2027-03-22 09:00:00", "America/New_York", "0",
                          "2027-03-22 09:00:00/0/2027年3月22日 21:00-22:00 例会,"
                          "2027-03-29 09:00:00/1/2027年3月30日 22:00-23:00 改期,2027-04-05 09:00:00/0/-,"
                          "2027-04-12 09:00:00/0/-,2027-04-19 09:00:00/0/2027年4月19日 21:00-22:00 例会"}));
    EXPECT_EQ(seriesOf("S2"), own);

    // Into its own schedule: nothing again.
    run = host({"--import", file("全部.ics"), "--staff", "S1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 0 条日程，跳过 8 条：已导入过或已在日程中 8 条。\n");

    // March alone: the span is whole, the rule is not.
    run = host({"--export", file("三月.ics"), "--staff", "S1", "--year", "2027", "--month", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QByteArray march = contentsOf(file("三月.ics"));
    EXPECT_EQ(march.count("BEGIN:VEVENT"), 1 + 2 + 1);
    EXPECT_EQ(march.count("RRULE:FREQ=WEEKLY"), 0);
    EXPECT_EQ(march.count("RECURRENCE-ID"), 0);
    EXPECT_EQ(march.count("UID:zg_rc-series-"), 1);

    ASSERT_EQ(host({"--export", file("全部.csv"), "--staff", "S1"}).status, 0);
    ASSERT_EQ(host({"--export", file("全部.xlsx"), "--staff", "S1"}).status, 0);
    const auto csv = readCsv(contentsOf(file("全部.csv")).mid(3).toStdString());
    const Sheet sheet = readSheet(file("全部.xlsx"));
    ASSERT_EQ(csv.size(), 13u);
    ASSERT_EQ(sheet.rows.size(), 13u);
    std::map<std::string, std::string> words;  // title -> 重复
    for (std::size_t i = 1; i < csv.size(); ++i) {
        ASSERT_EQ(csv[i].size(), 10u);
        words[csv[i][5] + " " + csv[i][1]] = csv[i][9];
        const std::string cell = sheet.rows[i].size() > 9 ? sheet.rows[i][9].at("v") : "";
        EXPECT_EQ(cell, csv[i][9]) << csv[i][5];
    }
    EXPECT_EQ(words["例会 2027年3月22日"], "每周一，共 5 次");
    EXPECT_EQ(words["改期 2027年3月30日"], "每周一，共 5 次");
    EXPECT_EQ(words["出差 2027年3月2日"], "2027年3月1日 08:00 至 2027年3月3日 12:00，共 3 天");
    EXPECT_EQ(words["单独 2027年3月10日"], "");
}

// A full disk: each format says so in one line of its own, with the system's
// reason, and leaves no file behind. oa-host writes into a small tmpfs of a
// mount namespace of its own, filled up first (root only: the mount goes with
// the namespace, whatever happens to the test).
TEST_F(Exchange, AFullDiskIsOneLineOfItsOwnAndLeavesNothing) {
    if (QProcess::execute("unshare",
                          {"-m", "--propagation", "private", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"}) != 0)
        GTEST_SKIP() << "no tmpfs of our own here (needs root)";
    const QString disk = file("满");
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString listing = file("满.txt");
    // Mounts the tmpfs on `disk`, fills it, runs oa-host, and lists what is
    // left on it afterwards.
    const char* script = "disk=$1; listing=$2; shift 2; mount -t tmpfs -o size=64k tmpfs \"$disk\" || exit 99; "
                         "head -c 1048576 /dev/zero > \"$disk/filler\" 2>/dev/null; "
                         "\"$@\"; status=$?; ls -A \"$disk\" > \"$listing\"; exit $status";
    const QStringList onFullDisk = {"unshare", "-m", "--propagation", "private", "sh", "-c", script,
                                    "sh",      disk, listing};
    for (const char* name : {"新.csv", "新.xlsx", "新.ics"}) {
        SCOPED_TRACE(name);
        const QString target = disk + "/" + QString::fromUtf8(name);
        const HostRun run = host({"--export", target, "--staff", "S1"}, "demo", onFullDisk);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        // One line: the file, then the system's reason.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("oa-host: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(target.toStdString() + "：" + std::strerror(ENOSPC)), std::string::npos) << run.err;
        EXPECT_EQ(contentsOf(listing), "filler\n") << "left on the disk";
    }
}

// A calendar of many events, read ahead of the rows while the server works:
// a failure half-way stops the reading and rolls back; the same file then
// comes in whole, every entry with its change-log row and its UID.
TEST_F(Exchange, ALargeCalendarComesInWholeOrNotAtAll) {
    const int events = 20000;
    {
        std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
        for (int i = 0; i < events; ++i)
            ics += "BEGIN:VEVENT\r\nUID:big-" + std::to_string(i) + "\r\nDTSTART:2026" + (i % 12 < 9 ? "0" : "") +
                   std::to_string(1 + i % 12) + "05T0" + std::to_string(i % 10) + "3000\r\nSUMMARY:第 " +
                   std::to_string(i) + " 条\r\nDESCRIPTION:" + std::string(150, 'x') + "\r\nEND:VEVENT\r\n";
        // The first UID again, many events later (the events are looked up a
        // batch at a time): skipped as imported before.
        ics += "BEGIN:VEVENT\r\nUID:big-0\r\nDTSTART:20260105T083000\r\nSUMMARY:又一次\r\nEND:VEVENT\r\n";
        ics += "END:VCALENDAR\r\n";
        ASSERT_TRUE(writeFile("大.ics", QByteArray::fromStdString(ics)));
    }
    const std::string path = QFile::encodeName(file("大.ics")).toStdString();
    db.exec("CREATE TRIGGER refuse_log BEFORE INSERT ON host_change_log FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    const exchange::Outcome refused = exchange::importCalendar(db.mysql(), path, "demo", "S2");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(u(refused.message).find("导入失败，没有导入任何日程"), std::string::npos) << u(refused.message);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S2'"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_imported_events"), "0");
    db.exec("DROP TRIGGER refuse_log");

    const exchange::Outcome outcome = exchange::importCalendar(db.mysql(), path, "demo", "S2");
    ASSERT_TRUE(outcome.ok) << u(outcome.message);
    EXPECT_EQ(u(outcome.message), "导入 20000 条日程，跳过 1 条：已导入过或已在日程中 1 条。");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S2'"), "20000");
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT `日志标题`) FROM zg_rc WHERE `职工编号`='S2'"), "20000");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_change_log WHERE operation_code='00010'"), "20000");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_imported_events WHERE staff_number='S2'"), "20000");
    EXPECT_EQ(db.scalar("SELECT CONCAT(`日志日期`,' ',`开始时间`,' ',`日志标题`) FROM zg_rc WHERE `职工编号`='S2' "
                        "ORDER BY id DESC LIMIT 1"),
              "2026年8月5日 09:30 第 19999 条");
    // Again: every event was imported before.
    const exchange::Outcome again = exchange::importCalendar(db.mysql(), path, "demo", "S2");
    ASSERT_TRUE(again.ok) << u(again.message);
    EXPECT_EQ(u(again.message), "导入 0 条日程，跳过 20001 条：已导入过或已在日程中 20001 条。");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S2'"), "20000");
}

// A failure in the middle of an import rolls back everything it added.
TEST_F(Exchange, AnImportThatFailsHalfWayLeavesNothing) {
    std::vector<exchange::ImportedEvent> events(3000);
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].uid = "bulk-" + std::to_string(i);
        events[i].entry = exchange::Entry{0,         g("2026年1月5日"),     2026,  1,     5,  "08:00", "09:00", "0",
                                          g("批量"), std::string(400, 'c'), false, false, {}, {}};
    }
    // The change log refuses its rows after the first statements of entries went in.
    db.exec("CREATE TRIGGER refuse_log BEFORE INSERT ON host_change_log FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    const exchange::ImportResult result = exchange::importEvents(db.mysql(), "demo", "S2", events);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("refused"), std::string::npos) << u(result.error);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S2'"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_imported_events"), "0");
    db.exec("DROP TRIGGER refuse_log");
    // Events that cannot be read on after the first thousands: the same.
    std::size_t given = 0;
    const exchange::ImportResult unreadable =
        exchange::importEvents(db.mysql(), "demo", "S2", [&](exchange::ImportedEvent* event, std::string* error) {
            if (given == 2500) {
                *error = g("坏了");
                return false;
            }
            *event = events[given++];
            return true;
        });
    EXPECT_FALSE(unreadable.ok);
    EXPECT_TRUE(unreadable.unreadable);
    EXPECT_EQ(u(unreadable.error), "坏了");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S2'"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_imported_events"), "0");
    const exchange::ImportResult again = exchange::importEvents(db.mysql(), "demo", "S2", events);
    EXPECT_TRUE(again.ok) << u(again.error);
    EXPECT_EQ(again.added, 3000);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号`='S2'"), "3000");
}

// The import's COMMIT loses its answer (a proxy between the import and the
// test server drops the connection there): the connection is restored and
// the import is reported as it ended, never "nothing imported" for one that
// was saved. Importing the file again adds what is missing and nothing twice.
TEST_F(Exchange, AnImportWhoseCommitAnswerWasLostIsReportedAsItEnded) {
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (const char* uid : {"a1", "a2", "a3"})
        ics +=
            QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nDTSTART:20260105T083000\r\nSUMMARY:会议\r\nEND:VEVENT\r\n";
    ics += "END:VCALENDAR\r\n";
    ASSERT_TRUE(writeFile("三条.ics", ics));
    testsupport::LostAnswerProxy proxy(std::getenv("OA_TEST_SOCKET") ? std::getenv("OA_TEST_SOCKET") : "");
    hostdb::ServerAddress address;
    address.host = "127.0.0.1";
    address.port = proxy.port();
    address.user = "root";
    address.database = db.name();
    std::string error;
    MYSQL* connection = hostdb::connect(address, &error);
    ASSERT_NE(connection, nullptr) << u(error);

    using Drop = testsupport::LostAnswerProxy::Drop;
    const struct Case {
        const char* name;
        Drop drop;
        bool serverGone;  // no client gets in after the loss: the connection cannot be restored
        bool ok;
        const char* says;  // the start of the import's message
        bool saved;
        const char* again;  // what importing the file again says
    } cases[] = {
        {"the server committed", Drop::AfterCommitAnswer, false, true, "导入 3 条日程，跳过 0 条。提交时连接中断，现已恢复；导入已经保存。",
         true, "导入 0 条日程，跳过 3 条"},
        {"the COMMIT never reached the server", Drop::BeforeCommit, false, false,
         "导入失败，没有导入任何日程：提交时连接中断（数据库错误 2013 ", false, "导入 3 条日程"},
        {"the server committed and cannot be reached again", Drop::AfterCommitAnswer, true, false,
         "无法确定导入的 3 条日程是否已经保存：提交时连接中断（数据库错误 2013 ", true, "导入 0 条日程，跳过 3 条"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM zg_rc WHERE `职工编号` = 'S2'");
        db.exec("DELETE FROM host_imported_events");
        db.takeLog();
        proxy.dropAtNextCommit(c.drop);
        proxy.refuseClients(c.serverGone);
        const exchange::Outcome outcome = exchange::importCalendar(connection, file("三条.ics").toLocal8Bit().toStdString(), "demo", "S2");
        proxy.refuseClients(false);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(u(outcome.message).rfind(c.says, 0), 0u) << u(outcome.message);
        if (!c.ok && c.saved) {
            EXPECT_NE(u(outcome.message).find("请检查"), std::string::npos) << u(outcome.message);
        }
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号` = 'S2'"), c.saved ? "3" : "0");
        EXPECT_EQ(db.takeLog().size(), c.saved ? 3u : 0u);

        const HostRun run = host({"--import", file("三条.ics"), "--staff", "S2"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(c.again, 0), 0u) << run.out;
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号` = 'S2'"), "3");
    }
    EXPECT_EQ(proxy.drops(), 3);
    hostdb::disconnect(connection);
}

}  // namespace
