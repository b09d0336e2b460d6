/*
 * Runs the modal dialog in which an operator picks, edits and saves a column scheme for one list,
 * and hands back the picked scheme's number as text. The entry function reads the base statement's
 * column names, makes sure widgets can be shown, then runs the dialog. Inside it, selecting a
 * scheme loads it into the editor, and edits stay in the column list's items until they are saved.
 * Saving writes to the store and reloads the scheme list; confirming returns the selected stored
 * scheme. The scheme list's rows must stay in step with the loaded vector, because both are
 * addressed by the same row number.
 */
#include "hostapp/services/svc_pick/filter_dialog.h"

#include "hostapp/services/support/support.h"
#include "hostapp/services/svc_pick/scheme_store.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

using namespace gbk::literals;

namespace pick {
namespace {

// Roles of a column item in the column list.
constexpr int kFieldRole = Qt::UserRole;          // field name, GBK bytes
constexpr int kTitleRole = Qt::UserRole + 1;      // QString
constexpr int kWidthRole = Qt::UserRole + 2;      // int
constexpr int kAlignmentRole = Qt::UserRole + 3;  // "left" | "center" | "right"

// Indexed by the alignment box's row, so the order must match the entries added in build() and the
// 0, 1, 2 mapping in showColumn().
const char* const kAlignments[] = {"left", "center", "right"};

QString q(const std::string& gbkText) { return gbk::toQString(gbkText); }

// The items of columns_ are the working copy of the scheme: title, width and alignment sit in
// their data roles, the check state says whether a column is shown, and the row order is the
// column order. The editor fields only mirror the current item.
class FilterDialog : public QDialog {
public:
    FilterDialog(MYSQL* db, std::string listKey, std::string employee, std::vector<std::string> baseColumns)
        : db_(db), listKey_(std::move(listKey)), employee_(std::move(employee)), baseColumns_(std::move(baseColumns)) {
        setObjectName("FilterDialog");
        setWindowTitle(QString::fromUtf8("筛选方案"));
        setModal(true);
        // Must run before reloadSchemes(), which uses the widgets; until then their pointers are
        // null.
        build();
        // Start on the operator's remembered scheme; opening the dialog
        // changes nothing in the store.
        reloadSchemes(text::integerValue(svc::scalar(
            db_, "SELECT scheme_number FROM host_default_schemes WHERE list_key = " + svc::quote(db_, listKey_) +
                     " AND employee_number = " + svc::quote(db_, employee_))));
    }

    // Empty until choose() has accepted a scheme.
    std::string chosen() const { return chosen_; }

private:
    template <typename T>
    T* named(T* widget, const char* name) {
        widget->setObjectName(QString::fromUtf8(name));
        return widget;
    }

    // Widgets are created without a parent; installing the layouts on the dialog and the group box
    // gives them one, which then deletes them. The signals are connected last, so filling the
    // alignment box here does not yet reach editColumn().
    void build() {
        schemes_ = named(new QListWidget, "列表_方案");
        name_ = named(new QLineEdit, "编辑框_方案名称");
        name_->setMaxLength(50);
        columns_ = named(new QListWidget, "列表_列");
        up_ = named(new QPushButton(QString::fromUtf8("上移")), "按钮_上移");
        down_ = named(new QPushButton(QString::fromUtf8("下移")), "按钮_下移");
        title_ = named(new QLineEdit, "编辑框_列标题");
        title_->setMaxLength(50);
        width_ = named(new QSpinBox, "编辑框_列宽");
        width_->setRange(10, 1000);
        alignment_ = named(new QComboBox, "组合框_对齐");
        alignment_->addItems({QString::fromUtf8("左对齐"), QString::fromUtf8("居中"), QString::fromUtf8("右对齐")});
        pageSize_ = named(new QSpinBox, "编辑框_每页行数");
        pageSize_->setRange(1, 1000);
        auto* save = named(new QPushButton(QString::fromUtf8("新建/保存")), "按钮_新建保存");
        auto* ok = named(new QPushButton(QString::fromUtf8("确定")), "按钮_确定");
        auto* cancel = named(new QPushButton(QString::fromUtf8("取消")), "按钮_取消");
        ok->setDefault(true);

        auto* left = new QVBoxLayout;
        left->addWidget(ui::plainLabel(QString::fromUtf8("已有方案：")));
        left->addWidget(schemes_);

        auto* editor = new QGroupBox(QString::fromUtf8("方案内容"));
        auto* grid = new QGridLayout(editor);
        grid->addWidget(ui::plainLabel(QString::fromUtf8("方案名称：")), 0, 0);
        grid->addWidget(name_, 0, 1, 1, 3);
        grid->addWidget(ui::plainLabel(QString::fromUtf8("显示的列（勾选）：")), 1, 0, 1, 4);
        grid->addWidget(columns_, 2, 0, 4, 3);
        grid->addWidget(up_, 2, 3);
        grid->addWidget(down_, 3, 3);
        grid->addWidget(ui::plainLabel(QString::fromUtf8("列标题：")), 6, 0);
        grid->addWidget(title_, 6, 1);
        grid->addWidget(ui::plainLabel(QString::fromUtf8("列宽：")), 6, 2);
        grid->addWidget(width_, 6, 3);
        grid->addWidget(ui::plainLabel(QString::fromUtf8("对齐：")), 7, 0);
        grid->addWidget(alignment_, 7, 1);
        grid->addWidget(ui::plainLabel(QString::fromUtf8("每页行数：")), 7, 2);
        grid->addWidget(pageSize_, 7, 3);
        grid->addWidget(save, 8, 3);

        auto* top = new QHBoxLayout;
        top->addLayout(left, 1);
        top->addWidget(editor, 2);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* all = new QVBoxLayout(this);
        all->addLayout(top);
        all->addLayout(buttons);
        resize(640, 420);

        connect(schemes_, &QListWidget::currentRowChanged, this, [this](int) { showScheme(); });
        connect(columns_, &QListWidget::currentRowChanged, this, [this](int) { showColumn(); });
        connect(title_, &QLineEdit::textChanged, this, [this](const QString& t) { editColumn(kTitleRole, t); });
        connect(width_, &QSpinBox::valueChanged, this, [this](int w) { editColumn(kWidthRole, w); });
        connect(alignment_, &QComboBox::currentIndexChanged, this, [this](int i) {
            // The index is -1 when the box has no selection, so the check keeps the array access
            // in range.
            if (i >= 0 && i < 3) editColumn(kAlignmentRole, QString::fromLatin1(kAlignments[i]));
        });
        connect(up_, &QPushButton::clicked, this, [this] { moveColumn(-1); });
        connect(down_, &QPushButton::clicked, this, [this] { moveColumn(+1); });
        connect(save, &QPushButton::clicked, this, [this] { saveScheme(); });
        connect(ok, &QPushButton::clicked, this, [this] { choose(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    // Refills the scheme list and selects `select` when it is listed, else
    // the first scheme.
    void reloadSchemes(long long select) {
        list_ = available(db_, listKey_, employee_);
        // clear() and setCurrentRow() would otherwise fire currentRowChanged and load schemes
        // midway; with signals blocked, showScheme() is called exactly once below.
        QSignalBlocker block(schemes_);
        schemes_->clear();
        // With schemes 4, 9 and 12 listed, select 9 gives row 1, while an unlisted 7 keeps row 0.
        // An empty list gives -1, and showScheme() then shows a default Scheme.
        int row = list_.empty() ? -1 : 0;
        for (std::size_t i = 0; i < list_.size(); ++i) {
            const Scheme& s = list_[i];
            auto* item = new QListWidgetItem(q(s.name) + QString::fromUtf8(s.owner.empty() ? "（共享）" : "（个人）"));
            item->setData(Qt::UserRole, static_cast<qlonglong>(s.number));
            schemes_->addItem(item);
            if (s.number == select) row = static_cast<int>(i);
        }
        schemes_->setCurrentRow(row);
        showScheme();
    }

    // Puts the selected scheme into the editor: its columns first, in its
    // order and checked, then the other columns of the base statement.
    void showScheme() {
        Scheme s;
        const int row = schemes_->currentRow();
        if (row >= 0 && row < static_cast<int>(list_.size())) load(db_, list_[row].number, &s);
        name_->setText(q(s.name));
        pageSize_->setValue(s.pageSize);
        QSignalBlocker block(columns_);
        columns_->clear();
        auto add = [this](const SchemeColumn& c, bool shown) {
            auto* item = new QListWidgetItem(q(c.field));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
            item->setData(kFieldRole, QByteArray::fromStdString(c.field));
            item->setData(kTitleRole, q(c.title));
            item->setData(kWidthRole, c.width);
            item->setData(kAlignmentRole, QString::fromStdString(c.alignment));
            columns_->addItem(item);
        };
        for (const auto& c : s.columns) add(c, true);
        // With base columns id, name, phone and a scheme holding only name, the list reads name
        // (checked), id, phone (both unchecked). A scheme column that the base statement lacks is
        // still listed, since the scheme's columns are added without a check.
        for (const auto& field : baseColumns_) {
            const bool inScheme = std::any_of(s.columns.begin(), s.columns.end(),
                                              [&](const SchemeColumn& c) { return c.field == field; });
            if (!inScheme) add({field, field, 80, "left"}, false);
        }
        columns_->setCurrentRow(columns_->count() > 0 ? 0 : -1);
        showColumn();
    }

    // Copies the current item into the editor fields. Without an item the fields are disabled and
    // keep their last content.
    void showColumn() {
        QListWidgetItem* item = columns_->currentItem();
        // Unblocked, these setters would write back through editColumn(). A stored width of 5,
        // which the spin box raises to 10, would then change the item merely by being displayed.
        QSignalBlocker b1(title_), b2(width_), b3(alignment_);
        title_->setEnabled(item);
        width_->setEnabled(item);
        alignment_->setEnabled(item);
        if (!item) return;
        title_->setText(item->data(kTitleRole).toString());
        width_->setValue(item->data(kWidthRole).toInt());
        const QString a = item->data(kAlignmentRole).toString();
        // Any text other than "center" or "right" is displayed as left; the item keeps its own
        // text until the operator picks another entry.
        alignment_->setCurrentIndex(a == "center" ? 1 : a == "right" ? 2 : 0);
    }

    void editColumn(int role, const QVariant& value) {
        if (QListWidgetItem* item = columns_->currentItem()) item->setData(role, value);
    }

    // Moves the current column by one row. From row 0, step -1 gives target -1 and nothing
    // happens; with no current row, step +1 would give target 0, so from needs its own check.
    void moveColumn(int step) {
        const int from = columns_->currentRow();
        const int to = from + step;
        if (from < 0 || to < 0 || to >= columns_->count()) return;
        QSignalBlocker block(columns_);
        // takeItem() passes ownership to this code until insertItem() gives it back. The moved
        // item ends up current again, so the editor fields already match and no showColumn() is
        // needed.
        QListWidgetItem* item = columns_->takeItem(from);
        columns_->insertItem(to, item);
        columns_->setCurrentRow(to);
    }

    // Stores the edited scheme as the operator's own: the operator's scheme of
    // that name is replaced, any other name (or a shared scheme's name) gives
    // a new scheme. Shared schemes are never changed here.
    void saveScheme() {
        Scheme s;
        s.listKey = listKey_;
        s.owner = employee_;
        s.name = gbk::fromQString(name_->text().trimmed());
        s.pageSize = pageSize_->value();
        // Row order becomes the scheme's column order. Unchecked columns are left out, along with
        // any title or width typed for them.
        for (int i = 0; i < columns_->count(); ++i) {
            QListWidgetItem* item = columns_->item(i);
            if (item->checkState() != Qt::Checked) continue;
            const QString title = item->data(kTitleRole).toString().trimmed();
            // Taken from the stored GBK bytes rather than the item's text, so the name goes back
            // without a conversion. It also stands in for a blank title.
            const std::string field = item->data(kFieldRole).toByteArray().toStdString();
            s.columns.push_back({field, title.isEmpty() ? field : gbk::fromQString(title),
                                 item->data(kWidthRole).toInt(),
                                 item->data(kAlignmentRole).toString().toStdString()});
        }
        if (s.name.empty()) {
            ui::messageBox("请输入方案名称。"_gbk, "提示"_gbk, ui::Icon::Information);
            return;
        }
        if (s.columns.empty()) {
            ui::messageBox("请至少勾选一列。"_gbk, "提示"_gbk, ui::Icon::Information);
            return;
        }
        // Shared schemes have an empty owner, so an empty employee would match them here and take
        // over a shared scheme's number.
        if (!employee_.empty())
            for (const Scheme& existing : list_)
                if (existing.owner == employee_ && existing.name == s.name) s.number = existing.number;
        if (!save(db_, &s)) {
            ui::messageBox("方案保存失败，请稍后再试。"_gbk, "错误"_gbk, ui::Icon::Error);
            return;
        }
        reloadSchemes(s.number);
    }

    // Works on the selected stored scheme, not on the editor's content: edits that were not saved
    // have no effect on the result.
    void choose() {
        const int row = schemes_->currentRow();
        if (row < 0 || row >= static_cast<int>(list_.size())) {
            ui::messageBox("请先选择一个方案。"_gbk, "提示"_gbk, ui::Icon::Information);
            return;
        }
        const long long number = list_[row].number;
        setDefault(db_, listKey_, employee_, number);
        chosen_ = std::to_string(number);
        accept();
    }

    // Borrowed from the caller and not closed here; it must stay open while the dialog lives.
    MYSQL* db_;
    std::string listKey_, employee_;
    std::vector<std::string> baseColumns_;
    // Element i belongs to row i of schemes_; reloadSchemes() replaces both together.
    std::vector<Scheme> list_;
    std::string chosen_;
    QListWidget* schemes_ = nullptr;
    QLineEdit* name_ = nullptr;
    QListWidget* columns_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QLineEdit* title_ = nullptr;
    QSpinBox* width_ = nullptr;
    QComboBox* alignment_ = nullptr;
    QSpinBox* pageSize_ = nullptr;
};

}  // namespace

// Returns the chosen scheme's number as decimal text, or an empty string when the dialog is
// cancelled or no widgets can be shown.
std::string runFilterDialog(MYSQL* db, const std::string& listKey, const std::string& employee,
                            const std::string& baseStatement) {
    // The base statement's columns, from its result's field list alone.
    std::vector<std::string> columns;
    const std::string base = trimStatement(baseStatement);
    // LIMIT 0 fetches the field names without rows. The line break before the bracket ends a
    // trailing "--" comment in the base statement, which would otherwise swallow the bracket. If
    // no names come back, the dialog still opens with just the schemes' own columns.
    if (!base.empty()) svc::query(db, "SELECT * FROM (" + base + "\n) AS t LIMIT 0", nullptr, &columns);

    // Declared before the dialog so that it is destroyed after it; widgets need a living
    // QApplication.
    ui::ApplicationGuard application;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::string();  // no widgets here
    FilterDialog dialog(db, listKey, employee, columns);
    if (dialog.exec() != QDialog::Accepted) return std::string();
    return dialog.chosen();
}

}  // namespace pick
