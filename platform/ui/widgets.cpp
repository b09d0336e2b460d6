// The controls of our own: image button, split bar, toolbar, status bar and
// colour picker. Each registers itself when created.
#include "platform/text/gbk.h"
#include "platform/ui/control_text.h"
#include "platform/ui/registry.h"
#include "platform/ui/widgets.h"

#include <QToolButton>

#include <QColorDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOption>

namespace ui {

// ---------------------------------------------------------------- image button
ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {
    // StrongFocus lets the button take the keyboard focus by Tab as well as by click; paintEvent
    // draws the dotted frame for it.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The registry stores only the address and the kind and connects to destroyed(), so
    // registering from the constructor body is early enough: the QWidget base is complete by then.
    registerControl(this, Kind::ImageButton);
}

// A null picture for mouse-over or pressed is allowed: paintEvent then falls back to the normal
// one. Slot 0 also feeds sizeHint.
void ImageButton::setPictures(const QPixmap& normal, const QPixmap& mouseOver, const QPixmap& pressed) {
    pictures_[0] = normal;
    pictures_[1] = mouseOver;
    pictures_[2] = pressed;
    update();
}

QPixmap ImageButton::picture(int state) const {
    if (state < 0 || state > 2) return QPixmap();
    return pictures_[state];
}

// An invalid QColor takes the background away again. With a valid one and no pictures, paintEvent
// draws neither the palette fill nor the grey outline, only the colour and the caption.
void ImageButton::setBackgroundColour(const QColor& colour) {
    background_ = colour;
    update();
}

QSize ImageButton::sizeHint() const {
    // The caption gets 12 pixels of extra width and 6 of height, then grows to the normal picture
    // where that is larger. A 40x14 caption with a 32x32 picture gives 52x20, then 52x32.
    QSize textSize = fontMetrics().size(Qt::TextSingleLine, text()) + QSize(12, 6);
    return textSize.expandedTo(pictures_[0].size());
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isValid()) painter.fillRect(rect(), background_);
    // Disabled wins over pressed, and pressed over mouse-over. underMouse() covers a pointer that
    // is over the button although hover_ is not set.
    const int state = !isEnabled() ? 0 : isDown() ? 2 : (hover_ || underMouse()) ? 1 : 0;
    QPixmap shown = pictures_[state].isNull() ? pictures_[0] : pictures_[state];
    if (!shown.isNull()) {
        // A disabled button shows its picture greyed, as the style greys icons.
        if (!isEnabled()) {
            QStyleOption option;
            option.initFrom(this);
            shown = style()->generatedIconPixmap(QIcon::Disabled, shown, &option);
        }
        // Drawing into rect() scales the picture to the whole button, whatever its own size.
        painter.drawPixmap(rect(), shown);
    } else if (!background_.isValid()) {
        // Without pictures the button still looks like one.
        painter.fillRect(rect(), palette().button());
        painter.setPen(palette().color(QPalette::Mid));
        // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's size, hence the
        // -1. On a 40x20 button the rectangle is 39x19 and its outline covers columns 0 to 39.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    QRect textRect = rect();
    if (isDown()) textRect.translate(1, 1);
    painter.drawText(textRect, Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void ImageButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---------------------------------------------------------------- split bar
SplitBar::SplitBar(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    // A horizontal bar moves up and down, a vertical one left and right.
    setCursor(orientation == Qt::Horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    registerControl(this, Kind::SplitBar);
}

void SplitBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), dragging_ ? palette().mid() : palette().window());
}

void SplitBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Starts the drag. The bar stays in place until the release, so the pointer's position within
    // the bar can be mapped to the parent throughout the drag.
    dragging_ = true;
    const QPoint at = event->position().toPoint();
    // Where inside the bar it was grabbed, along the direction of movement. Subtracting it later
    // keeps the bar from jumping so that its edge meets the pointer.
    grabOffset_ = orientation_ == Qt::Horizontal ? at.y() : at.x();
    if (parentWidget()) {
        // A second press without a release between them must not leave the earlier line behind.
        // Deleting nullptr does nothing.
        delete feedback_;
        feedback_ = new QRubberBand(QRubberBand::Line, parentWidget());
        feedback_->setGeometry(geometry());
        feedback_->show();
    }
    update();
}

int SplitBar::dragPosition(const QPointF& at) const {
    // For a horizontal bar with top 100 grabbed at y 2, a pointer at y 32 in the bar is at 132 in
    // the parent, so the new top is 130. The result is not limited to the parent's area.
    const QPoint inParent = mapToParent(at.toPoint());
    return orientation_ == Qt::Horizontal ? inParent.y() - grabOffset_ : inParent.x() - grabOffset_;
}

void SplitBar::mouseMoveEvent(QMouseEvent* event) {
    // Without a parent there is no line to move, so nothing is shown during the drag; the release
    // still reports the position.
    if (!dragging_ || !feedback_) return QWidget::mouseMoveEvent(event);
    QRect shown = geometry();
    if (orientation_ == Qt::Horizontal)
        shown.moveTop(dragPosition(event->position()));
    else
        shown.moveLeft(dragPosition(event->position()));
    feedback_->setGeometry(shown);
}

void SplitBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    // The drag state and the line are cleared before moved() is emitted, so the reaction finds the
    // bar at rest. A press and release without movement also emits, with the bar's present
    // position.
    dragging_ = false;
    delete feedback_;
    feedback_ = nullptr;
    update();
    // The new left or top of the bar, in the parent's coordinates.
    emit moved(dragPosition(event->position()));
}

// ---------------------------------------------------------------- toolbar
ToolBar::ToolBar(QWidget* parent) : QToolBar(parent) {
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    registerControl(this, Kind::ToolBar);
    // Both a user's click and trigger() in click() arrive here. The index is looked up in
    // buttons_, not taken from the place on screen, because the two can differ after
    // addButtonShownBefore.
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* triggered) {
        for (int i = 0; i < int(buttons_.size()); ++i)
            if (buttons_[i].action == triggered) emit buttonClicked(i);
    });
}

int ToolBar::addButton(const std::string& caption, const std::string& tooltip, int imageIndex) {
    return addButtonShownBefore(-1, caption, tooltip, imageIndex);
}

int ToolBar::addButtonShownBefore(int shownBefore, const std::string& caption, const std::string& tooltip,
                                  int imageIndex) {
    auto* added = new QAction(gbk::toQString(caption), this);
    added->setToolTip(gbk::toQString(tooltip));
    // Images may be set before or after the buttons: a known index gets its icon here, a later
    // setImages fills in the rest.
    auto image = images_.find(imageIndex);
    if (image != images_.end()) added->setIcon(QIcon(image->second));
    insertAction(action(shownBefore), added);  // no such button: at the end
    // With buttons 0 to 2, a button shown before 1 stands between 0 and 1 on screen but gets index
    // 3.
    buttons_.push_back({added, imageIndex, 0});
    return int(buttons_.size()) - 1;
}

int ToolBar::addSeparator() {
    // The separator takes an index like a button. The qualified name is needed because this method
    // hides the one of QToolBar.
    buttons_.push_back({QToolBar::addSeparator(), -1, 0});
    return int(buttons_.size()) - 1;
}

int ToolBar::buttonCount() const { return int(buttons_.size()); }

std::string ToolBar::caption(int index) const {
    QAction* a = action(index);
    return a && !a->isSeparator() ? gbk::fromQString(a->text()) : std::string();
}

std::string ToolBar::tooltip(int index) const {
    QAction* a = action(index);
    // QAction answers with its text when no tooltip was set, so a button added with an empty
    // tooltip reports its caption here.
    return a && !a->isSeparator() ? gbk::fromQString(a->toolTip()) : std::string();
}

int ToolBar::imageIndex(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index].imageIndex : -1;
}

void ToolBar::setButtonState(int index, int state) {
    if (index < 0 || index >= int(buttons_.size())) return;
    Button& button = buttons_[index];
    // The whole value is kept for buttonState, but only bit 8 has an effect: state 9 hides the
    // button, state 1 shows and enables it. Disabling a hidden button also makes click() do
    // nothing.
    button.state = state;
    const bool hidden = (state & 8) != 0;
    button.action->setVisible(!hidden);
    button.action->setEnabled(!hidden);
}

int ToolBar::buttonState(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index].state : 0;
}

bool ToolBar::isButtonVisible(int index) const {
    QAction* a = action(index);
    // Tells the action's own visibility, so it can be true while the toolbar itself is hidden.
    return a && a->isVisible();
}

void ToolBar::setImages(const std::map<int, QPixmap>& images) {
    // The new map replaces the old one entirely; a button whose index is not in it loses its icon.
    images_ = images;
    for (const Button& button : buttons_) {
        if (button.action->isSeparator()) continue;
        auto image = images_.find(button.imageIndex);
        button.action->setIcon(image != images_.end() ? QIcon(image->second) : QIcon());
    }
}

void ToolBar::setListStyle(bool captionsBesideImages) {
    // QToolBar passes a changed style on to its tool buttons, which overwrites the icon-only style
    // of single ones. The loop therefore sets that again.
    setToolButtonStyle(captionsBesideImages ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
    for (const Button& button : buttons_)
        if (!button.captionShown) applyCaptionShown(button);
}

void ToolBar::setCaptionShown(int index, bool shown) {
    if (index < 0 || index >= int(buttons_.size()) || buttons_[index].action->isSeparator()) return;
    buttons_[index].captionShown = shown;
    applyCaptionShown(buttons_[index]);
}

bool ToolBar::isCaptionShown(int index) const {
    return index >= 0 && index < int(buttons_.size()) && buttons_[index].captionShown;
}

void ToolBar::applyCaptionShown(const Button& button) {
    if (button.captionShown) {
        // The cast gives nullptr when the toolbar has no tool button for the action, and the style
        // is then left alone.
        if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(button.action)))
            tool->setToolButtonStyle(toolButtonStyle());
        return;
    }
    if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(button.action)))
        tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QAction* ToolBar::action(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index].action : nullptr;
}

void ToolBar::click(int index) {
    QAction* a = action(index);
    if (!a) return;
    // A separator cannot be clicked with the mouse; scripts may still test
    // that the reaction ignores it.
    if (a->isSeparator())
        emit buttonClicked(index);
    else
        a->trigger();  // nothing when the button is disabled
}

// ---------------------------------------------------------------- status bar
StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    registerControl(this, Kind::StatusBar);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    // The parent owns the label. Plain text means that "<b>" in a caption appears as typed.
    auto* label = new QLabel(parent);
    // Set before the text: QLabel would otherwise guess the text's format.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void StatusBar::setPanels(const std::vector<std::pair<std::string, int>>& textAndWidth) {
    for (QWidget* panel : panels_) {
        // removeWidget only takes the panel out of the bar and hides it, so the delete is needed
        // too. Label pointers from before this call are no longer valid.
        removeWidget(panel);
        delete panel;
    }
    panels_.clear();
    for (const auto& [text, width] : textAndWidth) {
        auto* panel = plainLabel(gbk::toQString(text), this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Negative widths become 0, as in setPanelWidth.
        panel->setFixedWidth(std::max(0, width));
        addWidget(panel);
        panels_.push_back(panel);
    }
}

int StatusBar::panelCount() const { return int(panels_.size()); }

void StatusBar::setPanelText(int index, const std::string& text) {
    // The cast holds because setPanels is the one place that fills panels_, and it adds only
    // labels from plainLabel. An index out of range is ignored.
    if (index >= 0 && index < int(panels_.size())) static_cast<QLabel*>(panels_[index])->setText(gbk::toQString(text));
}

std::string StatusBar::panelText(int index) const {
    if (index < 0 || index >= int(panels_.size())) return {};
    return gbk::fromQString(static_cast<QLabel*>(panels_[index])->text());
}

void StatusBar::setPanelWidth(int index, int width) {
    if (index >= 0 && index < int(panels_.size())) panels_[index]->setFixedWidth(std::max(0, width));
}

int StatusBar::panelWidth(int index) const {
    if (index < 0 || index >= int(panels_.size())) return 0;
    // setFixedWidth sets the minimum and maximum width, so this returns the width asked for even
    // before the bar has been laid out.
    return panels_[index]->minimumWidth();
}

// ---------------------------------------------------------------- colour picker
ColourPicker::ColourPicker(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    registerControl(this, Kind::ColourPicker);
    connect(this, &QAbstractButton::clicked, this, [this] {
        QColor chosen = QColorDialog::getColor(fromColorRef(colorRef_), this);
        // The colour is invalid when the user cancels the dialog. Choosing the present colour
        // again emits nothing either.
        if (!chosen.isValid()) return;
        int chosenRef = toColorRef(chosen);
        if (chosenRef == colorRef_) return;
        // Stored before the signal, so a handler that calls colorRef() reads the new colour.
        setColorRef(chosenRef);
        emit colourChanged(chosenRef);
    });
}

void ColourPicker::setColorRef(int colorRef) {
    // Only the low 24 bits are kept: -1 becomes 0xFFFFFF.
    colorRef_ = colorRef & 0xFFFFFF;
    update();
}

void ColourPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // On a 60x20 control the swatch spans columns 2 to 56 and its outline reaches 57, which leaves
    // the outermost columns and rows free for the focus frame.
    QRect swatch = rect().adjusted(2, 2, -3, -3);
    if (!text().isEmpty()) {
        const int textWidth = fontMetrics().horizontalAdvance(text()) + 4;
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        // The swatch starts right of the caption. A caption wider than the control still leaves a
        // swatch one column wide, since left never passes right.
        swatch.setLeft(std::min(swatch.right(), textWidth));
    }
    QColor shown = fromColorRef(colorRef_);
    if (!isEnabled()) shown = shown.lighter(130);
    painter.fillRect(swatch, shown);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Dark));
    painter.drawRect(swatch);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace ui
