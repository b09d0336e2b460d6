#pragma once
// The control kinds that are thin subclasses of Qt widgets: image button,
// split bar, toolbar, status bar, colour picker.
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// A button with a caption and three pictures: normal, mouse-over, pressed.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);
    void setPictures(const QPixmap& normal, const QPixmap& mouseOver, const QPixmap& pressed);
    QPixmap picture(int state) const;  // 0 normal, 1 mouse-over, 2 pressed
    void setBackgroundColour(const QColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap pictures_[3];
    QColor background_;
    bool hover_ = false;
};

// ---------------------------------------------------------------- split bar
// A thin bar the user drags; on release it reports the position it was moved
// to (left for a vertical bar, top for a horizontal one, in its parent's
// coordinates). The bar does not move itself: the reaction places it.
class SplitBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    Qt::Orientation orientation() const { return orientation_; }
    // Reports a move to position as a drag would (for scripts and tests).
    void moveTo(int position) { emit moved(position); }

signals:
    void moved(int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int dragPosition(const QPointF& pointerInBar) const;

    Qt::Orientation orientation_;
    bool dragging_ = false;
    int grabOffset_ = 0;
    QWidget* feedback_ = nullptr;  // a line in the parent that follows the pointer while dragging
};

// ---------------------------------------------------------------- toolbar
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);
    // Buttons in index order; a separator is a button without caption.
    int addButton(const std::string& caption, const std::string& tooltip, int imageIndex);
    // A button beyond a window's designed ones: it takes the next index, so
    // the designed buttons keep theirs, and is shown before button
    // `shownBefore` (at the end when there is no such button).
    int addButtonShownBefore(int shownBefore, const std::string& caption, const std::string& tooltip, int imageIndex);
    int addSeparator();
    int buttonCount() const;
    std::string caption(int index) const;
    std::string tooltip(int index) const;
    int imageIndex(int index) const;
    // Button state as the host knows it: 0 normal, 8 hidden (and not enabled).
    void setButtonState(int index, int state);
    int buttonState(int index) const;
    bool isButtonVisible(int index) const;
    void setImages(const std::map<int, QPixmap>& images);  // shows the new images at once
    void setListStyle(bool captionsBesideImages);
    // A button that shows its picture only, in every style; its caption stays
    // its text (and its tooltip when it has none). Without a picture it
    // shows its caption.
    void setCaptionShown(int index, bool shown);
    bool isCaptionShown(int index) const;
    QAction* action(int index) const;
    // Clicks button index as a user would (for scripts and tests).
    void click(int index);

signals:
    void buttonClicked(int index);

private:
    struct Button {
        QAction* action;
        int imageIndex;
        int state;
        bool captionShown = true;
    };
    void applyCaptionShown(const Button& button);
    std::vector<Button> buttons_;
    std::map<int, QPixmap> images_;
};

// ---------------------------------------------------------------- status bar
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void setPanels(const std::vector<std::pair<std::string, int>>& textAndWidth);
    int panelCount() const;
    void setPanelText(int index, const std::string& text);
    std::string panelText(int index) const;
    void setPanelWidth(int index, int width);
    int panelWidth(int index) const;

private:
    std::vector<QWidget*> panels_;  // QLabels, children of the bar
};

// ---------------------------------------------------------------- colour picker
// Shows its colour (and its caption, when it has one, left of the colour).
// colourChanged is emitted when the user picks a new colour, not by setColorRef.
class ColourPicker : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColourPicker(QWidget* parent = nullptr);
    int colorRef() const { return colorRef_; }
    void setColorRef(int colorRef);

signals:
    void colourChanged(int colorRef);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int colorRef_ = 0xFFFFFF;
};

}  // namespace ui
