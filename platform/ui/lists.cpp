// Report lists, tree views and combo boxes with GBK texts.
#include "platform/text/gbk.h"
#include "platform/ui/lists.h"

#include <QAbstractListModel>
#include <QStringListModel>

#include "detail.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <memory>
#include <optional>
#include <algorithm>

namespace ui {

// ---------------------------------------------------------------- report list
namespace reportlist {
namespace {

// A column's cell alignment is kept on the header item, so rows added later
// take it.
constexpr int kCellAlignmentRole = Qt::UserRole;

Qt::Alignment cellAlignment(const QTreeWidget* list, int column) {
    QVariant value = list->headerItem()->data(column, kCellAlignmentRole);
    if (!value.isValid()) return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::Alignment(value.toInt());
}

// The width setColumns was asked for: the last column of a list whose last
// section stretches shows another.
constexpr int kSetWidthRole = Qt::UserRole + 1;

// The result column a column shows (GBK bytes).
constexpr int kFieldRole = Qt::UserRole + 2;

Qt::Alignment withVCenter(Qt::Alignment alignment) {
    if (!(alignment & Qt::AlignVertical_Mask)) alignment |= Qt::AlignVCenter;
    return alignment;
}

bool showsColumns(const QTreeWidget* list, const std::vector<Column>& columns, const QStringList& titles) {
    if (list->columnCount() != int(columns.size())) return false;
    const QTreeWidgetItem* header = list->headerItem();
    const int last = int(columns.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        if (header->text(i) != titles[i]) return false;
        const QVariant alignment = header->data(i, kCellAlignmentRole);
        if (!alignment.isValid() || alignment.toInt() != int(withVCenter(columns[i].alignment))) return false;
        if (header->data(i, kSetWidthRole).toInt() != columns[i].width) return false;
        const bool stretched = i == last && list->header()->stretchLastSection();
        if (!stretched && list->columnWidth(i) != columns[i].width) return false;
    }
    return true;
}

// A row's item: its texts, each cell aligned as its column, the value.
QTreeWidgetItem* rowItem(const std::vector<std::string>& cells, std::intptr_t value,
                         const std::vector<Qt::Alignment>& alignments) {
    QStringList texts;
    texts.reserve(qsizetype(cells.size()));
    for (const std::string& cell : cells) texts.append(gbk::toQString(cell));
    auto* item = new QTreeWidgetItem(texts);
    for (int i = 0; i < int(cells.size()); ++i) item->setTextAlignment(i, alignments[i]);
    item->setData(0, Qt::UserRole, qlonglong(value));
    return item;
}

std::vector<Qt::Alignment> cellAlignments(const QTreeWidget* list, std::size_t columns) {
    std::vector<Qt::Alignment> alignments(columns);
    for (std::size_t i = 0; i < columns; ++i) alignments[i] = cellAlignment(list, int(i));
    return alignments;
}

}  // namespace

void setColumns(QTreeWidget* list, const std::vector<Column>& columns) {
    if (!list) return;
    QStringList titles;
    for (const Column& column : columns) titles << gbk::toQString(column.title);
    // A refresh under the same scheme sets the same header again: rebuilding
    // it would only cost the view a header reset.
    if (showsColumns(list, columns, titles)) return;
    auto* header = new QTreeWidgetItem;
    for (int i = 0; i < int(columns.size()); ++i) {
        header->setText(i, titles[i]);
        Qt::Alignment alignment = withVCenter(columns[i].alignment);
        header->setTextAlignment(i, alignment);
        header->setData(i, kCellAlignmentRole, int(alignment));
        header->setData(i, kSetWidthRole, columns[i].width);
    }
    list->setHeaderItem(header);  // takes ownership
    list->setColumnCount(int(columns.size()));
    for (int i = 0; i < int(columns.size()); ++i) list->setColumnWidth(i, columns[i].width);
    // Rows already in the list take the new alignments.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        for (int i = 0; i < int(columns.size()); ++i) item->setTextAlignment(i, cellAlignment(list, i));
    }
}

void insertColumn(QTreeWidget* list, int position, const std::string& title, int width) {
    if (!list) return;
    const int count = list->columnCount();
    position = std::clamp(position, 0, count);
    QTreeWidgetItem* header = list->headerItem();
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) widths.push_back(list->columnWidth(i));

    // Shifts texts and alignments of columns position.. one to the right; the
    // row value stays at Qt::UserRole of column 0.
    auto shift = [&](QTreeWidgetItem* item, bool isHeader) {
        for (int i = count; i > position; --i) {
            item->setText(i, item->text(i - 1));
            item->setData(i, Qt::TextAlignmentRole, item->data(i - 1, Qt::TextAlignmentRole));
            if (isHeader) {
                item->setData(i, kCellAlignmentRole, item->data(i - 1, kCellAlignmentRole));
                item->setData(i, kFieldRole, item->data(i - 1, kFieldRole));
            }
        }
        item->setText(position, QString());
        item->setData(position, Qt::TextAlignmentRole, int(Qt::AlignLeft | Qt::AlignVCenter));
    };
    list->setColumnCount(count + 1);
    shift(header, true);
    header->setText(position, gbk::toQString(title));
    header->setData(position, kCellAlignmentRole, int(Qt::AlignLeft | Qt::AlignVCenter));
    header->setData(position, kFieldRole, QVariant());
    for (int row = 0; row < list->topLevelItemCount(); ++row) shift(list->topLevelItem(row), false);

    // A sort indicator stays on the column it was on.
    if (const SortOrder sorted = sortOrder(list); sorted.column >= position)
        setSortOrder(list, {sorted.column + 1, sorted.descending});

    widths.insert(widths.begin() + position, width);
    for (int i = 0; i <= count; ++i) list->setColumnWidth(i, widths[i]);
}

int columnCount(const QTreeWidget* list) { return list ? list->columnCount() : 0; }

std::string columnTitle(const QTreeWidget* list, int column) {
    if (!list || column < 0 || column >= list->columnCount()) return {};
    return gbk::fromQString(list->headerItem()->text(column));
}

void setColumnField(QTreeWidget* list, int column, const std::string& field) {
    if (!list || column < 0 || column >= list->columnCount()) return;
    const QVariant value = QByteArray::fromStdString(field);
    if (list->headerItem()->data(column, kFieldRole) != value) list->headerItem()->setData(column, kFieldRole, value);
}

std::string columnField(const QTreeWidget* list, int column) {
    if (!list || column < 0 || column >= list->columnCount()) return {};
    return list->headerItem()->data(column, kFieldRole).toByteArray().toStdString();
}

SortOrder sortOrder(const QTreeWidget* list) {
    if (!list) return {};
    const QHeaderView* header = list->header();
    const int column = header->sortIndicatorSection();
    if (!header->isSortIndicatorShown() || column < 0 || column >= list->columnCount()) return {};
    return {column, header->sortIndicatorOrder() == Qt::DescendingOrder};
}

void setSortOrder(QTreeWidget* list, SortOrder order) {
    if (!list) return;
    QHeaderView* header = list->header();
    if (order.column < 0 || order.column >= list->columnCount()) {
        header->setSortIndicatorShown(false);
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(order.column, order.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
}

void clearRows(QTreeWidget* list) {
    if (list) list->clear();  // keeps the header
}

int rowCount(const QTreeWidget* list) { return list ? list->topLevelItemCount() : 0; }

int addRow(QTreeWidget* list, const std::vector<std::string>& cells, std::intptr_t value) {
    if (!list) return -1;
    list->addTopLevelItem(rowItem(cells, value, cellAlignments(list, cells.size())));
    return list->topLevelItemCount() - 1;
}

void addRows(QTreeWidget* list, const std::vector<Row>& rows) {
    if (!list || rows.empty()) return;
    std::size_t widest = 0;
    for (const Row& row : rows) widest = std::max(widest, row.cells.size());
    const std::vector<Qt::Alignment> alignments = cellAlignments(list, widest);
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const Row& row : rows) items.append(rowItem(row.cells, row.value, alignments));
    list->addTopLevelItems(items);
}

void replaceRows(QTreeWidget* list, const std::vector<Row>& rows) {
    if (!list) return;
    // Emptying the list and filling it again (a model reset) lays the list
    // out anew with no rows between: the scroll bars come and go, and the
    // whole list with the window behind it is repainted. The rows a list
    // already has take the new texts in place instead, the rest are added or
    // taken away, and only the viewport is repainted. As after a reset, no
    // row is current or selected, nothing is signalled for it, and the list
    // shows its first row.
    QWidget* viewport = list->viewport();
    const bool held = viewport->updatesEnabled();
    viewport->setUpdatesEnabled(false);
    const int kept = std::min(list->topLevelItemCount(), int(rows.size()));
    if (QItemSelectionModel* selection = list->selectionModel()) selection->reset();
    while (list->topLevelItemCount() > int(rows.size()))
        delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
    std::size_t widest = 0;
    for (const Row& row : rows) widest = std::max(widest, row.cells.size());
    const std::vector<Qt::Alignment> alignments = cellAlignments(list, widest);
    int columns = 0;
    for (int r = 0; r < kept; ++r) {
        QTreeWidgetItem* item = list->topLevelItem(r);
        columns = std::max({columns, item->columnCount(), int(rows[std::size_t(r)].cells.size())});
        // Every role and flag of the row as a new item has them; the
        // assignment signals nothing, so the model says it once below.
        const std::unique_ptr<QTreeWidgetItem> fresh(
            rowItem(rows[std::size_t(r)].cells, rows[std::size_t(r)].value, alignments));
        *item = *fresh;
    }
    if (kept > 0 && columns > 0) {
        QAbstractItemModel* model = list->model();
        emit model->dataChanged(model->index(0, 0), model->index(kept - 1, columns - 1));
    }
    if (int(rows.size()) > kept)
        addRows(list, std::vector<Row>(rows.begin() + kept, rows.end()));
    list->scrollToTop();
    if (held) viewport->setUpdatesEnabled(true);
}

std::intptr_t rowValue(const QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item ? std::intptr_t(item->data(0, Qt::UserRole).toLongLong()) : 0;
}

void setRowValue(QTreeWidget* list, int row, std::intptr_t value) {
    if (QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr)
        item->setData(0, Qt::UserRole, qlonglong(value));
}

std::string cellText(const QTreeWidget* list, int row, int column) {
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item || column < 0) return {};
    return gbk::fromQString(item->text(column));
}

void setCellText(QTreeWidget* list, int row, int column, const std::string& text) {
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    if (!item || column < 0) return;
    item->setText(column, gbk::toQString(text));
    item->setTextAlignment(column, cellAlignment(list, column));
}

int currentRow(const QTreeWidget* list) {
    if (!list || !list->currentItem()) return -1;
    return list->indexOfTopLevelItem(list->currentItem());
}

void setCurrentRow(QTreeWidget* list, int row) {
    if (!list) return;
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item) {
        list->setCurrentItem(nullptr);
        list->clearSelection();
        return;
    }
    list->setCurrentItem(item);
    list->scrollToItem(item);
}

std::vector<int> selectedRows(const QTreeWidget* list) {
    std::vector<int> rows;
    if (!list) return rows;
    for (QTreeWidgetItem* item : list->selectedItems()) {
        int row = list->indexOfTopLevelItem(item);
        if (row >= 0) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace reportlist

// ---------------------------------------------------------------- tree view
namespace treeview {

QTreeWidgetItem* item(const QTreeWidget* tree, int index) {
    if (!tree || index < 0) return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (index-- == 0) return *it;
    return nullptr;
}

int indexOf(const QTreeWidget* tree, const QTreeWidgetItem* wanted) {
    if (!tree || !wanted || wanted->treeWidget() != tree) return -1;
    int index = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it, ++index)
        if (*it == wanted) return index;
    return -1;
}

int itemCount(const QTreeWidget* tree) {
    if (!tree) return 0;
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) ++count;
    return count;
}

int addItem(QTreeWidget* tree, int parent, const std::string& text, std::intptr_t value, bool hasChildren,
            int imageIndex) {
    if (!tree) return -1;
    QTreeWidgetItem* parentItem = nullptr;
    if (parent >= 0) {
        parentItem = item(tree, parent);
        if (!parentItem) return -1;
    }
    auto* added = new QTreeWidgetItem;
    added->setText(0, gbk::toQString(text));
    added->setData(0, Qt::UserRole, qlonglong(value));
    if (hasChildren) added->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (imageIndex >= 0) {
        added->setData(0, detail::kImageIndexRole, imageIndex);
        added->setIcon(0, detail::groupIcon(tree, imageIndex));
    }
    if (parentItem)
        parentItem->addChild(added);
    else
        tree->addTopLevelItem(added);
    return indexOf(tree, added);
}

void removeChildren(QTreeWidget* tree, int index) {
    if (QTreeWidgetItem* parent = item(tree, index)) qDeleteAll(parent->takeChildren());
}

std::intptr_t itemValue(const QTreeWidget* tree, int index) {
    QTreeWidgetItem* found = item(tree, index);
    return found ? std::intptr_t(found->data(0, Qt::UserRole).toLongLong()) : 0;
}

std::string itemText(const QTreeWidget* tree, int index) {
    QTreeWidgetItem* found = item(tree, index);
    return found ? gbk::fromQString(found->text(0)) : std::string();
}

int selectedIndex(const QTreeWidget* tree) {
    if (!tree) return -1;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (!selected.isEmpty()) return indexOf(tree, selected.first());
    return -1;
}

void select(QTreeWidget* tree, int index) {
    if (!tree) return;
    QTreeWidgetItem* found = item(tree, index);
    if (!found) {
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
        return;
    }
    tree->setCurrentItem(found);
    found->setSelected(true);
    tree->scrollToItem(found);
}

}  // namespace treeview

// ---------------------------------------------------------------- combo box
namespace combo {
namespace {

// The items of a jump box: the page numbers 1 … count, each text made when
// it is read, so that 250,000 pages hold no 250,000 strings. Every other
// call (an item added, removed or changed) turns the numbers into stored
// texts first, except taking them all away, and goes on as a list of texts.
class PageNumberModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setPages(int count) {
        beginResetModel();
        pages_ = std::max(0, count);
        texts_.clear();
        endResetModel();
    }
    // The index of the page whose text is `text`; nullopt when the model
    // holds stored texts. Texts are compared as the combo-box messages
    // compare them: a page's text is its number in decimal digits alone.
    std::optional<int> pageIndex(const QString& text) const {
        if (pages_ == 0) return std::nullopt;
        if (text.isEmpty() || text.size() > 10 || text.front() == u'0') return -1;
        long long number = 0;
        for (QChar c : text) {
            if (c < u'0' || c > u'9') return -1;
            number = number * 10 + (c.unicode() - u'0');
        }
        return number <= pages_ ? int(number - 1) : -1;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : pages_ > 0 ? pages_ : int(texts_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        return pages_ > 0 ? QString::number(index.row() + 1) : texts_.at(index.row());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return false;
        storeTexts();
        texts_[index.row()] = value.toString();
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    bool insertRows(int row, int count, const QModelIndex& parent) override {
        if (parent.isValid() || count < 1 || row < 0 || row > rowCount()) return false;
        storeTexts();
        beginInsertRows(QModelIndex(), row, row + count - 1);
        for (int i = 0; i < count; ++i) texts_.insert(row, QString());
        endInsertRows();
        return true;
    }
    bool removeRows(int row, int count, const QModelIndex& parent) override {
        if (parent.isValid() || count < 1 || row < 0 || row + count > rowCount()) return false;
        if (pages_ > 0 && (row != 0 || count != pages_)) storeTexts();
        beginRemoveRows(QModelIndex(), row, row + count - 1);
        if (pages_ > 0)
            pages_ = 0;
        else
            texts_.remove(row, count);
        endRemoveRows();
        return true;
    }

private:
    // The same items as stored texts; nothing changes for a reader.
    void storeTexts() {
        if (pages_ == 0) return;
        texts_.reserve(pages_);
        for (int i = 1; i <= pages_; ++i) texts_.append(QString::number(i));
        pages_ = 0;
    }

    int pages_ = 0;
    QStringList texts_;
};

}  // namespace

void clear(QComboBox* box) {
    if (box) box->clear();
}

int addItem(QComboBox* box, const std::string& text) {
    if (!box) return -1;
    box->addItem(gbk::toQString(text));
    return box->count() - 1;
}

void setItems(QComboBox* box, const QStringList& texts) {
    if (!box) return;
    // A QStringListModel takes the whole list in one reset; the combo box's
    // own item model costs a row insertion and an item object per entry. Every
    // other combo-box call reads and writes through the model's rows, so both
    // models serve them alike.
    auto* model = qobject_cast<QStringListModel*>(box->model());
    if (!model) {
        model = new QStringListModel(box);
        box->setModel(model);  // deletes the box's own model
    }
    model->setStringList(texts);
    box->setCurrentIndex(texts.isEmpty() ? -1 : 0);
}

void setPageNumbers(QComboBox* box, int count) {
    if (!box) return;
    auto* model = dynamic_cast<PageNumberModel*>(box->model());
    if (!model) {
        model = new PageNumberModel(box);
        box->setModel(model);  // deletes the box's own model
    }
    model->setPages(count);
    box->setCurrentIndex(count > 0 ? 0 : -1);
}

std::optional<int> pageNumberIndex(const QComboBox* box, const QString& text) {
    const auto* model = box ? dynamic_cast<const PageNumberModel*>(box->model()) : nullptr;
    return model ? model->pageIndex(text) : std::nullopt;
}

int count(const QComboBox* box) { return box ? box->count() : 0; }

std::string itemText(const QComboBox* box, int index) {
    if (!box || index < 0 || index >= box->count()) return {};
    return gbk::fromQString(box->itemText(index));
}

int currentIndex(const QComboBox* box) { return box ? box->currentIndex() : -1; }

void setCurrentIndex(QComboBox* box, int index) {
    if (!box) return;
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

}  // namespace combo
}  // namespace ui
