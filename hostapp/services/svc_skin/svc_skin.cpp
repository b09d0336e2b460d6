// svc_skin: the host's skin, i.e. colours, the banner picture and the image
// groups of tree views, toolbars and image buttons. Pictures are drawn with
// QPainter at the first call and kept; texts are in the formats of
// platform/ui/ui.h (encodePicture, encodeImageGroup).
//
// The skin is chosen by the environment variable OA_SKIN: "blue" (the
// default), "green" or "grey"; any other value gives "blue".
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// The two ints go out as they are through the colour exports, with red in the lowest byte, while
// QColor takes red first. 0x00F5EBE0 is therefore red 0xE0, green 0xEB, blue 0xF5, and must be
// taken apart byte by byte before it can be painted with.
struct Skin {
    int background;  // COLORREF 0x00BBGGRR
    int border;      // COLORREF
    QColor accent;   // banner and symbol colour
    QColor light;    // banner's light end
};

// The lambda runs once, at the first call from whichever export needs a colour, so a later change
// of OA_SKIN in the running process has no effect. The reference stays good until the process
// ends.
const Skin& skin() {
    static const Skin chosen = [] {
        const char* name = std::getenv("OA_SKIN");
        // getenv gives null when the variable is unset, and strcmp must not see a null pointer,
        // hence the test of name first. The comparison is exact: "Green" or "green " falls through
        // to blue.
        if (name && std::strcmp(name, "green") == 0)
            return Skin{0x00E8F2E6, 0x005A8C50, QColor(50, 130, 70), QColor(214, 238, 218)};
        if (name && std::strcmp(name, "grey") == 0)
            return Skin{0x00EEEEEE, 0x00808080, QColor(96, 96, 110), QColor(228, 228, 232)};
        return Skin{0x00F5EBE0, 0x00A08060, QColor(60, 110, 170), QColor(210, 226, 242)};
    }();
    return chosen;
}

// QPixmap and QFont need a QGuiApplication; without one no picture is made.
bool canPaint() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Common frame of the pictures below: the callback paints in pixel coordinates, with (0, 0) at the
// top left and y growing downwards. Anything it draws beyond width or height is clipped.
QPixmap draw(int width, int height, const std::function<void(QPainter&)>& paint) {
    QPixmap picture(width, height);
    // A new pixmap has undefined contents. Clearing it keeps the pixels that the callback leaves
    // alone see-through, so the symbols have no box around them.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return picture;
}

// A text slot filled once, at the first call that can paint.
const char* cached(std::string& slot, const std::function<std::string()>& make) {
    // An empty slot means "not made yet". A call that comes before the QGuiApplication exists
    // returns "" and leaves the slot empty, so a later call tries again. Once filled, the string
    // is not touched again, which keeps the returned pointer valid for callers that hold on to it.
    if (slot.empty() && canPaint()) slot = make();
    return slot.c_str();
}

// ---------------------------------------------------------------- tree
QPixmap folder(bool open) {
    // Coordinates end in .5 because a pen 1 wide reaches half a pixel to each side: an edge at x =
    // 1.5 covers pixel column 1 exactly. On whole numbers antialiasing would smear it over two
    // columns.
    return draw(16, 16, [open](QPainter& p) {
        p.setPen(QPen(QColor(160, 120, 30), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 3.5, 6, 2));  // tab
        p.drawRect(QRectF(1.5, 5.5, 13, 9));
        if (open) {  // the front flap folded down
            p.setBrush(QColor(252, 226, 130));
            QPolygonF flap;
            // The flap's right corner at 15.5 goes one pixel beyond the body's edge at 14.5 and
            // fills the last column of the 16.
            flap << QPointF(3.5, 8.5) << QPointF(15.5, 8.5) << QPointF(13.5, 14.5) << QPointF(1.5, 14.5);
            p.drawPolygon(flap);
        }
    });
}

// ---------------------------------------------------------------- toolbar symbols, 32x32
QPixmap helpSymbol() {
    return draw(32, 32, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 110, 200));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        QPainterPath hook;  // the "?"
        hook.moveTo(11, 12);
        hook.cubicTo(11, 5, 22, 5, 22, 11);
        hook.cubicTo(22, 15, 16, 15, 16, 20);
        p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
        // The brush still holds the disc's blue, and drawPath fills an open curve as if it were
        // closed. Only the white stroke is wanted.
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(14, 23, 4, 4));
    });
}

QPixmap printSymbol() {
    return draw(32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(70, 70, 70), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 3, 14, 10));  // paper going in
        p.setBrush(QColor(120, 125, 135));
        // Painting order gives the depth here: the body, from y = 12, covers the foot of the paper
        // that ends at 13, and the printed sheet, from 20, is laid over the body in turn.
        p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);  // body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 20, 16, 9));  // printed sheet
        p.setPen(QPen(QColor(60, 110, 170), 1));
        for (int y = 23; y <= 27; y += 2) p.drawLine(QPointF(10, y), QPointF(22, y));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 220, 90));
        p.drawEllipse(QRectF(24, 14, 3, 3));  // power light
    });
}

// A sheet with a green plus: a new entry.
QPixmap newSymbol() {
    return draw(32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(70, 70, 70), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 3, 17, 24));
        p.setPen(QPen(QColor(60, 110, 170), 1));
        for (int y = 9; y <= 17; y += 4) p.drawLine(QPointF(9, y), QPointF(20, y));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 160, 60));
        // The disc is centred on (23, 23), and so are the two bars of the plus: 22 to 24 by 18.5
        // to 27.5, and the same turned round. Move the three together.
        p.drawEllipse(QRectF(16, 16, 14, 14));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(22, 18.5, 2, 9));
        p.drawRect(QRectF(18.5, 22, 9, 2));
    });
}

QPixmap aboutSymbol() {
    return draw(32, 32, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 90));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(14, 7, 4.5, 4.5));               // the dot of the "i"
        p.drawRoundedRect(QRectF(14, 13.5, 4.5, 12), 1, 1);  // its stem
    });
}

QPixmap exitSymbol() {
    return draw(32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(90, 60, 30), 1.2));
        p.setBrush(QColor(170, 110, 50));
        p.drawRect(QRectF(4, 3, 14, 26));  // door
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 220, 120));
        p.drawEllipse(QRectF(14, 15, 2.5, 2.5));  // knob
        p.setPen(QPen(QColor(210, 40, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The three strokes share the end point (28, 16); their round caps close the arrow's tip.
        p.drawLine(QPointF(14, 16), QPointF(28, 16));  // arrow out
        p.drawLine(QPointF(23, 11), QPointF(28, 16));
        p.drawLine(QPointF(23, 21), QPointF(28, 16));
    });
}

// A sheet with an arrow leaving it (export) or coming onto it (import).
QPixmap transferSymbol(bool out) {
    return draw(32, 32, [out](QPainter& p) {
        p.setPen(QPen(QColor(70, 70, 70), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 3, 16, 24));  // sheet
        p.setPen(QPen(QColor(60, 140, 80), 1));
        for (int y = 8; y <= 22; y += 4) p.drawLine(QPointF(7, y), QPointF(17, y));
        p.setPen(QPen(out ? QColor(30, 110, 200) : QColor(220, 120, 20), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The arrow is mirrored by numbers alone. Going out, the tip is at 29 and the head's
        // strokes start at 29 - 5 = 24, left of it; coming in, the tip is at 14, on the sheet, and
        // they start at 14 + 5 = 19, right of it.
        const qreal tip = out ? 29 : 14, tail = out ? 14 : 29, back = out ? -5 : 5;
        p.drawLine(QPointF(tail, 20), QPointF(tip, 20));
        p.drawLine(QPointF(tip + back, 15), QPointF(tip, 20));
        p.drawLine(QPointF(tip + back, 25), QPointF(tip, 20));
    });
}

// Two arrows chasing each other round a circle: a sync both ways.
QPixmap syncSymbol() {
    return draw(32, 32, [](QPainter& p) {
        const QRectF ring(5, 5, 22, 22);
        const QColor colours[] = {QColor(30, 110, 200), QColor(40, 160, 60)};
        for (int half = 0; half < 2; ++half) {
            p.setPen(QPen(colours[half], 3.2, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(ring, (half * 180 + 20) * 16, 140 * 16);
            // The head at the arc's end (160 or 340 degrees).
            const qreal angle = qDegreesToRadians(half * 180.0 + 160.0);
            const QPointF tip(16 + 11 * std::cos(angle), 16 - 11 * std::sin(angle));
            const QPointF along(-std::sin(angle), -std::cos(angle));  // the arc's direction there
            const QPointF out(std::cos(angle), -std::sin(angle));
            p.setPen(Qt::NoPen);
            p.setBrush(colours[half]);
            p.drawPolygon(QPolygonF({tip + along * 5, tip + out * 4.5, tip - out * 4.5}));
        }
    });
}

// The calendar sheet of the week pictures: its head in `head`, its rings;
// the pen is off afterwards.
void drawCalendarSheet(QPainter& p, const QColor& head) {
    p.setPen(QPen(QColor(70, 70, 70), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 6, 26, 22));  // sheet
    p.setPen(Qt::NoPen);
    p.setBrush(head);
    p.drawRect(QRectF(3.6, 6.6, 24.8, 5));  // the sheet's head
    p.setBrush(QColor(70, 70, 70));
    p.drawRect(QRectF(8, 3, 2, 6));  // rings
    p.drawRect(QRectF(22, 3, 2, 6));
}

// A week's page: a calendar sheet with seven day columns, one day marked.
QPixmap weekSymbol() {
    return draw(32, 32, [](QPainter& p) {
        drawCalendarSheet(p, QColor(200, 50, 50));
        p.setBrush(QColor(90, 140, 210));
        for (int d = 0; d < 7; ++d) p.drawRect(QRectF(5 + d * 3.4, 14, 2.4, 11));
        p.setBrush(QColor(245, 170, 40));
        p.drawRect(QRectF(5 + 2 * 3.4, 17, 2.4, 4));
    });
}

// A department's week: the week's sheet with three people's rows.
QPixmap departmentWeekSymbol() {
    return draw(32, 32, [](QPainter& p) {
        drawCalendarSheet(p, QColor(40, 130, 90));
        for (int r = 0; r < 3; ++r) {
            p.setBrush(QColor(90, 90, 90));
            p.drawEllipse(QRectF(5, 13.5 + r * 5, 3.5, 3.5));  // a person
            p.setBrush(r == 1 ? QColor(245, 170, 40) : QColor(90, 140, 210));
            p.drawRect(QRectF(10, 14 + r * 5, 17, 2.6));  // the person's row
        }
    });
}

QPixmap viewSymbol() {
    return draw(32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 60, 120), 3));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(4, 4, 17, 17));  // lens
        p.setPen(QPen(QColor(120, 80, 40), 5, Qt::SolidLine, Qt::RoundCap));
        // The lens has its centre at (12.5, 12.5) and radius 8.5, so its rim crosses the diagonal
        // near (18.5, 18.5), where the handle begins.
        p.drawLine(QPointF(19, 19), QPointF(28, 28));  // handle
    });
}

QPixmap deleteSymbol() {
    return draw(32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(200, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 7), QPointF(25, 25));
        p.drawLine(QPointF(25, 7), QPointF(7, 25));
    });
}

QPixmap modifySymbol() {
    return draw(32, 32, [](QPainter& p) {
        // The pencil is described upright, point down, around (0, 0). Moving the origin first
        // makes the rotation turn about the picture's centre; in the reverse order the shift would
        // be rotated too and the pencil would leave the middle. The point (0, 13) ends up near
        // (6.8, 25.2), at the lower left.
        p.translate(16, 16);
        p.rotate(45);
        p.setPen(QPen(QColor(80, 60, 20), 1));
        p.setBrush(QColor(245, 190, 40));
        p.drawRect(QRectF(-3.5, -13, 7, 19));  // body
        p.setBrush(QColor(240, 140, 150));
        p.drawRect(QRectF(-3.5, -15, 7, 3));  // rubber
        QPolygonF tip;
        tip << QPointF(-3.5, 6) << QPointF(3.5, 6) << QPointF(0, 13);
        p.setBrush(QColor(235, 210, 170));
        p.drawPolygon(tip);
        p.setBrush(QColor(40, 40, 40));
        QPolygonF lead;
        // At y = 10.5 the wooden tip is 1.25 wide on each side of the axis, so the lead's 1.2 just
        // stays within it.
        lead << QPointF(-1.2, 10.5) << QPointF(1.2, 10.5) << QPointF(0, 13);
        p.drawPolygon(lead);
    });
}

// ---------------------------------------------------------------- image-button backgrounds, 80x20
// state 0 normal, 1 mouse-over (lighter, highlighted edge), 2 pressed (darker,
// gradient turned over).
QPixmap buttonBackground(const QColor& base, int state) {
    // lighter(150) multiplies the colour's HSV value by 1.5 and darker(130) divides it by 1.3: a
    // value of 160 becomes 240 or about 123. A state other than 0 and 1 is drawn as pressed.
    return draw(80, 20, [base, state](QPainter& p) {
        QLinearGradient g(0, 0, 0, 20);
        if (state == 0) {
            g.setColorAt(0, base.lighter(150));
            g.setColorAt(1, base);
        } else if (state == 1) {
            g.setColorAt(0, base.lighter(175));
            g.setColorAt(1, base.lighter(120));
        } else {
            g.setColorAt(0, base.darker(130));
            g.setColorAt(1, base.lighter(110));
        }
        p.setBrush(g);
        p.setPen(QPen(state == 1 ? QColor(255, 200, 60) : base.darker(160), state == 1 ? 1.6 : 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, 79, 19), 5, 5);
    });
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// 0 closed folder, 1 open folder, 16x16.
OA_EXPORT const char* OA_STDCALL 外部接口_界面色_取树型框小图片图片组() {
    return hostapi::guardExport(hostapi::外部接口_界面色_取树型框小图片图片组::kName, "", [&]() -> const char* {
        static std::string slot;
        // The slot is static, not thread_local as for texts that differ from call to call: the
        // skin is fixed, so one encoded text serves the whole process.
        return cached(slot, [] { return ui::encodeImageGroup({{0, folder(false)}, {1, folder(true)}}); });
    });
}
OA_CHECK_EXPORT(外部接口_界面色_取树型框小图片图片组);

// The banner over the host's sub-windows, 800x60.
OA_EXPORT const char* OA_STDCALL 外部接口_界面色_取子窗口图片() {
    return hostapi::guardExport(hostapi::外部接口_界面色_取子窗口图片::kName, "", [&]() -> const char* {
        static std::string slot;
        return cached(slot, [] {
            return ui::encodePicture(draw(800, 60, [](QPainter& p) {
                // It ends in the background colour, which the filler label
                // beside it takes: a wider window shows no seam. The last
                // eighth is that colour exactly.
                const int background = skin().background;
                // The gradient stops at x = 700 though the picture is 800 wide; beyond its end Qt
                // goes on with the last colour, which gives the plain strip. The stop at 0.6 lies
                // at x = 420.
                QLinearGradient g(0, 0, 700, 0);
                g.setColorAt(0, skin().accent);
                g.setColorAt(0.6, skin().light);
                // Takes the COLORREF apart from the low byte up: 0x00F5EBE0 becomes QColor(224,
                // 235, 245). It must equal what the background export returns, or the seam shows.
                g.setColorAt(1, QColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
                p.fillRect(QRect(0, 0, 800, 60), g);
                QFont font = p.font();
                // Size in pixels, not points, so that the text keeps its proportion to the 60
                // pixel banner at any screen resolution.
                font.setPixelSize(22);
                font.setBold(true);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(QRect(20, 0, 760, 60), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::fromUtf8("协同办公自动化系统 · 日程提醒"));
            }));
        });
    });
}
OA_CHECK_EXPORT(外部接口_界面色_取子窗口图片);

// 0 help, 3 print, 4 about, 9 exit, 61 export, 62 import, 63 week, 64 department's week, 65 sync, 71 view, 85 new,
// 86 delete, 90 modify; 32x32.
OA_EXPORT const char* OA_STDCALL 外部接口_界面色_取工具条图片组() {
    return hostapi::guardExport(hostapi::外部接口_界面色_取工具条图片组::kName, "", [&]() -> const char* {
        static std::string slot;
        return cached(slot, [] {
            return ui::encodeImageGroup({{0, helpSymbol()},
                                         {3, printSymbol()},
                                         {4, aboutSymbol()},
                                         {9, exitSymbol()},
                                         {61, transferSymbol(true)},
                                         {62, transferSymbol(false)},
                                         {63, weekSymbol()},
                                         {64, departmentWeekSymbol()},
                                         {65, syncSymbol()},
                                         {71, viewSymbol()},
                                         {85, newSymbol()},
                                         {86, deleteSymbol()},
                                         {90, modifySymbol()}});
        });
    });
}
OA_CHECK_EXPORT(外部接口_界面色_取工具条图片组);

// Backgrounds of image buttons, three per button (normal, mouse-over,
// pressed): 18 confirm, 36 search, 39 filter, 87 reset, 96 close.
OA_EXPORT const char* OA_STDCALL 外部接口_界面色_取超级按钮图片组() {
    return hostapi::guardExport(hostapi::外部接口_界面色_取超级按钮图片组::kName, "", [&]() -> const char* {
        static std::string slot;
        return cached(slot, [] {
            // Each entry is the number of the normal picture; the two after it belong to the same
            // button. Search takes 36, 37 and 38, and filter follows at 39 without a gap, so a
            // fourth state would overwrite its first picture. Only the search button takes its
            // colour from the skin.
            const std::pair<int, QColor> families[] = {{18, QColor(60, 160, 80)},
                                                       {36, skin().accent},
                                                       {39, QColor(230, 140, 40)},
                                                       {87, QColor(130, 110, 170)},
                                                       {96, QColor(200, 60, 60)}};
            std::map<int, QPixmap> group;
            for (const auto& [first, colour] : families)
                for (int state = 0; state < 3; ++state) group[first + state] = buttonBackground(colour, state);
            return ui::encodeImageGroup(group);
        });
    });
}
OA_CHECK_EXPORT(外部接口_界面色_取超级按钮图片组);

OA_EXPORT int OA_STDCALL 外部接口_界面色_取背景颜色() {
    // The three bytes of the grey given to the guard are equal, so it reads the same in RGB and in
    // COLORREF order.
    return hostapi::guardExport(hostapi::外部接口_界面色_取背景颜色::kName, 0xF0F0F0, [&]() -> int {
        return skin().background;
    });
}
OA_CHECK_EXPORT(外部接口_界面色_取背景颜色);

OA_EXPORT int OA_STDCALL 外部接口_界面色_取边框颜色() {
    // The grey given to the guard is also the border of the "grey" skin, so a caller cannot tell a
    // failure by this value.
    return hostapi::guardExport(hostapi::外部接口_界面色_取边框颜色::kName, 0x808080, [&]() -> int {
        return skin().border;
    });
}
OA_CHECK_EXPORT(外部接口_界面色_取边框颜色);
