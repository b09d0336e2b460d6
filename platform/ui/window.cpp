// Windows built from a control table, texts and colours of controls.
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include "detail.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDebug>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>

namespace ui {
namespace {

QString utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

QStringList lines(const char* text) {
    if (!text || !*text) return {};
    return utf8(text).split(QLatin1Char('\n'));
}

// The year box: a read-only number whose up-down arrows sit just right of it,
// outside its own width, as an edit box with an up-down control does. The
// layout gives the box little room, and four digits must still show.
class YearBox : public QSpinBox {
public:
    YearBox(QWidget* parent, const QString& caption) : QSpinBox(parent), arrows_(new QSpinBox(parent)) {
        setRange(0, 9999);
        setAlignment(Qt::AlignCenter);
        setKeyboardTracking(false);
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        lineEdit()->setReadOnly(true);
        setFrame(false);
        if (!caption.isEmpty()) setValue(caption.toInt());
        // The arrows are a spin box of their own, shown only by its buttons,
        // that steps this one.
        arrows_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        if (auto* edit = arrows_->findChild<QLineEdit*>()) edit->hide();
        arrows_->setFocusProxy(this);
        arrows_->setRange(-1, 1);
        QObject::connect(arrows_, &QSpinBox::valueChanged, this, [this](int step) {
            if (step == 0) return;
            stepBy(step);
            const QSignalBlocker block(arrows_);
            arrows_->setValue(0);
        });
        QObject::connect(this, &QObject::destroyed, arrows_, &QObject::deleteLater);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
                arrows_->setGeometry(geometry().right() + 1, y(), kArrowWidth, height());
                arrows_->setVisible(isVisible());
                arrows_->raise();
                break;
            case QEvent::Hide: arrows_->hide(); break;
            case QEvent::EnabledChange: arrows_->setEnabled(isEnabled()); break;
            default: break;
        }
        return QSpinBox::event(e);
    }

private:
    static constexpr int kArrowWidth = 16;
    QSpinBox* arrows_;
};

// The report list's header: like a list-view control's, it never changes its
// sort indicator by itself. Qt's header flips the indicator when a heading is
// clicked, before it reports the click (sectionClicked), so the handler would
// read the order the click made instead of the one the list shows, and a
// click the handler does not sort by would leave the indicator on a column
// the rows are not sorted by. Here the flip is taken back at once, before the
// click is reported: the indicator changes only when the handler sets it
// (ui::reportlist::setSortOrder).
class ReportHeader : public QHeaderView {
public:
    explicit ReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        connect(this, &QHeaderView::sortIndicatorChanged, this, [this] {
            if (!releasing_) return;
            releasing_ = false;  // the one flip of this release; setSortIndicator emits again
            setSortIndicator(section_, order_);
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        section_ = sortIndicatorSection();
        order_ = sortIndicatorOrder();
        releasing_ = true;
        QHeaderView::mouseReleaseEvent(event);
        releasing_ = false;
    }

private:
    bool releasing_ = false;
    int section_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

// The report list: a list-view control has no current row until the user
// picks one. QAbstractItemView makes the first row current when the view gets
// the focus without a current index (after a refill, say), and callers would
// read that as the user's choice; this list only takes the focus.
class ReportList : public QTreeWidget {
public:
    explicit ReportList(QWidget* parent) : QTreeWidget(parent) {
        // The new header keeps what a tree view sets on its own.
        QHeaderView* own = header();
        auto* kept = new ReportHeader(this);
        kept->setSectionsMovable(own->sectionsMovable());
        kept->setSectionsClickable(own->sectionsClickable());
        kept->setStretchLastSection(own->stretchLastSection());
        kept->setDefaultAlignment(own->defaultAlignment());
        kept->setFirstSectionMovable(own->isFirstSectionMovable());
        setHeader(kept);
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();  // the focus frame of the current row, when there is one
    }
};

// The design geometry assumes a 9-point CJK face, 12 pixels per character.
// Fontconfig picks the first family that is installed, else its default.
QFont designFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("AR PL UMing TW")});
    font.setPixelSize(12);
    return font;
}

QWidget* createControl(const ControlSpec& entry, QWidget* parent) {
    const QString caption = utf8(entry.text);
    switch (entry.kind) {
        case Kind::Window: {
            // A window inside a window table is a plain child area.
            auto* w = new QWidget(parent);
            return w;
        }
        case Kind::ReportList: {
            auto* list = new ReportList(parent);
            list->setColumnCount(0);
            list->setRootIsDecorated(false);
            list->setUniformRowHeights(true);
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setEditTriggers(QAbstractItemView::NoEditTriggers);
            list->setAllColumnsShowFocus(true);
            list->setHeaderHidden(false);
            list->header()->setStretchLastSection(false);
            return list;
        }
        case Kind::TreeView: {
            auto* tree = new QTreeWidget(parent);
            tree->setColumnCount(1);
            tree->setHeaderHidden(true);
            tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
            tree->setSelectionMode(QAbstractItemView::SingleSelection);
            return tree;
        }
        case Kind::ComboBox: {
            auto* box = new QComboBox(parent);
            box->setEditable(false);
            box->addItems(lines(entry.text));
            return box;
        }
        case Kind::EditBox: return new QLineEdit(caption, parent);
        case Kind::MultiLineEdit: {
            auto* edit = new QPlainTextEdit(parent);
            edit->setPlainText(caption);
            return edit;
        }
        case Kind::YearBox: return new YearBox(parent, caption);
        case Kind::CheckBox: return new QCheckBox(caption, parent);
        case Kind::RadioButton: return new QRadioButton(caption, parent);
        case Kind::GroupBox: return new QGroupBox(caption, parent);
        case Kind::TabControl: {
            // Tab captions separated by '\n'; each page is named "<name>.<index>"
            // so that a table can place controls on it.
            auto* tabs = new QTabWidget(parent);
            const QStringList titles = lines(entry.text);
            for (int i = 0; i < titles.size(); ++i) {
                auto* page = new QWidget;
                page->setObjectName(utf8(entry.name) + QLatin1Char('.') + QString::number(i));
                tabs->addTab(page, titles[i]);
            }
            return tabs;
        }
        case Kind::Panel: {
            auto* frame = new QFrame(parent);
            frame->setFrameShape(QFrame::StyledPanel);
            return frame;
        }
        case Kind::PictureBox: {
            auto* label = plainLabel(caption, parent);
            label->setScaledContents(false);
            return label;
        }
        // Labels keep their fixed captions on one line; a caller whose label
        // shows running text turns word wrap on.
        case Kind::Label: return plainLabel(caption, parent);
        case Kind::TransparentLabel: {
            auto* label = plainLabel(caption, parent);
            label->setAutoFillBackground(false);
            label->setAttribute(Qt::WA_TranslucentBackground);
            return label;
        }
        case Kind::ImageButton: {
            auto* button = new ImageButton(parent);
            button->setText(caption);
            return button;
        }
        case Kind::SplitBar:
            return new SplitBar(entry.width > entry.height ? Qt::Horizontal : Qt::Vertical, parent);
        case Kind::ToolBar: return new ToolBar(parent);
        case Kind::StatusBar: return new StatusBar(parent);
        case Kind::CheckListBox: {
            auto* list = new QListWidget(parent);
            for (const QString& item : lines(entry.text)) {
                auto* entry = new QListWidgetItem(item, list);
                entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
                entry->setCheckState(Qt::Unchecked);
            }
            return list;
        }
        case Kind::ColourPicker: {
            auto* picker = new ColourPicker(parent);
            picker->setText(caption);
            return picker;
        }
        case Kind::DatePicker: {
            auto* date = new QDateEdit(parent);
            date->setCalendarPopup(true);
            date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            return date;
        }
    }
    return new QWidget(parent);
}

}  // namespace

QDialog* buildWindow(const char* className, int left, int top, int outerWidth, int outerHeight,
                     const char* caption, std::span<const ControlSpec> controls) {
    detail::trackWindowOrder();
    auto* window = new QDialog;
    window->setObjectName(utf8(className));
    window->setWindowTitle(utf8(caption));
    window->setFont(designFont());  // every control inherits it
    window->resize(std::max(0, outerWidth - kFrameWidth), std::max(0, outerHeight - kFrameHeight));
    window->move(left, top);
    registerControl(window, Kind::Window);

    QHash<QString, QWidget*> byName;
    for (const ControlSpec& entry : controls) {
        QWidget* parent = window;
        if (entry.parent && *entry.parent) {
            parent = byName.value(utf8(entry.parent));
            if (!parent) {
                qWarning("buildWindow %s: parent %s of %s comes later or is missing; placed on the window",
                         className, entry.parent, entry.name ? entry.name : "");
                parent = window;
            } else if (auto* tabs = qobject_cast<QTabWidget*>(parent); tabs && tabs->count() > 0) {
                // A control placed on the tab control itself goes to its first page.
                parent = tabs->widget(0);
            }
        }
        QWidget* control = createControl(entry, parent);
        control->setObjectName(utf8(entry.name));
        control->setGeometry(entry.left, entry.top, entry.width, entry.height);
        registerControl(control, entry.kind);
        byName.insert(control->objectName(), control);
        if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
            for (int i = 0; i < tabs->count(); ++i) byName.insert(tabs->widget(i)->objectName(), tabs->widget(i));
        }
    }
    return window;
}

void placeInsideScreen(QWidget* window, const QWidget* over) {
    if (!window) return;
    // The frame around the client area: known once the window has been
    // shown on a screen with frames; the design frame until then.
    QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                   window->geometry().top() - window->frameGeometry().top(),
                   window->frameGeometry().right() - window->geometry().right(),
                   window->frameGeometry().bottom() - window->geometry().bottom());
    if (!window->isVisible())
        frame =
            QMargins(std::max(frame.left(), kFrameWidth / 2), std::max(frame.top(), kFrameHeight - kFrameWidth / 2),
                     std::max(frame.right(), kFrameWidth - kFrameWidth / 2), std::max(frame.bottom(), kFrameWidth / 2));
    QRect outer(window->pos(), window->size().grownBy(frame));
    if (over) outer.moveCenter(over->frameGeometry().center());
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    if (!screen && over) screen = over->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    if (area.isEmpty()) return;
    // Shrunk (no smaller than the window allows), then inside the area.
    const QSize client = window->size().boundedTo(area.size().shrunkBy(frame)).expandedTo(window->minimumSize());
    const bool shrunk = client != window->size();
    if (shrunk) window->resize(client);
    // A window nobody placed yet, that fits, is left to the window system's
    // placement, which keeps it inside the screen.
    if (!over && !shrunk && !window->isVisible() && !window->testAttribute(Qt::WA_Moved)) return;
    outer.setSize(client.grownBy(frame));
    outer.moveLeft(std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height())));
    window->move(outer.topLeft());
}

// ---------------------------------------------------------------- texts
void setText(QWidget* control, const std::string& text) {
    if (!control) return;
    const QString value = gbk::toQString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(value);
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        if (box->isEditable()) {
            box->setEditText(value);
        } else {
            // A drop-down list shows only its items: the text picks one.
            int index = box->findText(value, Qt::MatchExactly);
            if (index >= 0 || value.isEmpty()) box->setCurrentIndex(index);
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        bool ok = false;
        int number = value.trimmed().toInt(&ok);
        if (ok) spin->setValue(number);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    } else if (auto* date = qobject_cast<QDateEdit*>(control)) {
        QDate parsed = QDate::fromString(value, date->displayFormat());
        if (parsed.isValid()) date->setDate(parsed);
    } else {
        control->setWindowTitle(value);
    }
}

std::string text(const QWidget* control) {
    if (!control) return {};
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return gbk::fromQString(edit->text());
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control)) return gbk::fromQString(plain->toPlainText());
    if (auto* box = qobject_cast<const QComboBox*>(control)) return gbk::fromQString(box->currentText());
    if (auto* spin = qobject_cast<const QSpinBox*>(control)) return gbk::fromQString(spin->text());
    if (auto* group = qobject_cast<const QGroupBox*>(control)) return gbk::fromQString(group->title());
    if (auto* label = qobject_cast<const QLabel*>(control)) return gbk::fromQString(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return gbk::fromQString(button->text());
    if (auto* date = qobject_cast<const QDateEdit*>(control)) return gbk::fromQString(date->text());
    return gbk::fromQString(control->windowTitle());
}

// ---------------------------------------------------------------- colours
QColor fromColorRef(int colorRef) {
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

int toColorRef(const QColor& colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

void setBackgroundColour(QWidget* control, int colorRef) {
    if (!control) return;
    const QColor colour = fromColorRef(colorRef);
    if (auto* button = qobject_cast<ImageButton*>(control)) {
        button->setBackgroundColour(colour);
        return;
    }
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour);
    control->setPalette(palette);
    // Check boxes, radio buttons and toolbars fill their background in the
    // button colour, which would stay grey; they stand on the window colour
    // like the other controls.
    if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control) || qobject_cast<QToolBar*>(control))
        control->setBackgroundRole(QPalette::Window);
    control->setAutoFillBackground(true);
}

void setBorderColour(QWidget* control, int colorRef) {
    if (!control) return;
    const QColor colour = fromColorRef(colorRef);
    // The frame of group boxes and panels is drawn in the palette's mid and
    // dark roles by the common styles.
    QPalette palette = control->palette();
    palette.setColor(QPalette::Mid, colour);
    palette.setColor(QPalette::Dark, colour);
    palette.setColor(QPalette::Shadow, colour);
    palette.setColor(QPalette::Light, colour);
    control->setPalette(palette);
    control->setProperty("oaBorderColour", colorRef);
}

}  // namespace ui
