#pragma once
// Report lists, tree views and combo boxes by row, item and index. Texts are
// GBK.
#include <QComboBox>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

namespace reportlist {
struct Column {
    std::string title;  // GBK
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft;
};
// Sets the header; a list that already shows exactly these columns (titles,
// alignments, widths) is left as it is.
void setColumns(QTreeWidget* list, const std::vector<Column>& columns);
void insertColumn(QTreeWidget* list, int position, const std::string& title, int width);
int columnCount(const QTreeWidget* list);
std::string columnTitle(const QTreeWidget* list, int column);
// The result column a column shows, kept on its heading by whoever fills the
// list (GBK; "" = none).
void setColumnField(QTreeWidget* list, int column, const std::string& field);
std::string columnField(const QTreeWidget* list, int column);
// The column the list is sorted by, as its header's sort indicator shows it;
// column -1 = none shown. The list never sorts its rows itself: whoever
// fills it reads the order. Nor does a click on a heading of a report list
// change the indicator: whoever handles the click (QHeaderView::sectionClicked)
// reads the order the list shows and sets the new one.
struct SortOrder {
    int column = -1;
    bool descending = false;
};
SortOrder sortOrder(const QTreeWidget* list);
void setSortOrder(QTreeWidget* list, SortOrder order);  // column -1 hides the indicator
void clearRows(QTreeWidget* list);
int rowCount(const QTreeWidget* list);
int addRow(QTreeWidget* list, const std::vector<std::string>& cells, std::intptr_t value);  // returns the row index
struct Row {
    std::vector<std::string> cells;  // GBK
    std::intptr_t value = 0;
};
// Adds rows at the end in one insertion, as addRow one by one would.
void addRows(QTreeWidget* list, const std::vector<Row>& rows);
// Replaces every row with `rows` (clearRows, then addRows) and repaints the
// rows' area once: the header, the frame, the scroll bars and what lies
// behind the list are repainted only when they change.
void replaceRows(QTreeWidget* list, const std::vector<Row>& rows);
std::intptr_t rowValue(const QTreeWidget* list, int row);  // 0 when the row does not exist
void setRowValue(QTreeWidget* list, int row, std::intptr_t value);
std::string cellText(const QTreeWidget* list, int row, int column);
void setCellText(QTreeWidget* list, int row, int column, const std::string& text);  // no-op beyond the rows
int currentRow(const QTreeWidget* list);  // -1 when none
void setCurrentRow(QTreeWidget* list, int row);
std::vector<int> selectedRows(const QTreeWidget* list);  // in list order
}  // namespace reportlist

// ---------------------------------------------------------------- tree view
namespace treeview {
// Items are addressed by their index in pre-order over all items.
QTreeWidgetItem* item(const QTreeWidget* tree, int index);
int indexOf(const QTreeWidget* tree, const QTreeWidgetItem* item);  // -1 when not in the tree
int itemCount(const QTreeWidget* tree);
// Adds an item under the item with index parent (-1 = top level) and returns
// its new index. An item marked hasChildren shows an expander before its
// children are added.
int addItem(QTreeWidget* tree, int parent, const std::string& text, std::intptr_t value, bool hasChildren,
            int imageIndex = -1);
void removeChildren(QTreeWidget* tree, int index);
std::intptr_t itemValue(const QTreeWidget* tree, int index);
std::string itemText(const QTreeWidget* tree, int index);
int selectedIndex(const QTreeWidget* tree);  // -1 when none
void select(QTreeWidget* tree, int index);
}  // namespace treeview

// ---------------------------------------------------------------- combo box
namespace combo {
void clear(QComboBox* box);
int addItem(QComboBox* box, const std::string& text);
int count(const QComboBox* box);
std::string itemText(const QComboBox* box, int index);
int currentIndex(const QComboBox* box);  // -1 when none
void setCurrentIndex(QComboBox* box, int index);
// Replaces every item with `texts`, in order, in one step: the same items as
// clear() and one addItem() per text, without a model signal per item (a
// paging strip's jump box holds one entry per page, 50,000 on a large result).
// The first item is current afterwards (none when `texts` is empty), as
// after clear() and the additions.
void setItems(QComboBox* box, const QStringList& texts);
// Replaces every item with the page numbers "1" … count, as setItems with
// those texts would, but made when read instead of stored: a jump box of a
// large result holds hundreds of thousands. Further calls on the box work as
// on any other.
void setPageNumbers(QComboBox* box, int count);
// While the box holds the page numbers of setPageNumbers: the index of the
// item whose text is `text` (-1 when none), found without reading the
// items. nullopt for a box of other items.
std::optional<int> pageNumberIndex(const QComboBox* box, const QString& text);
}  // namespace combo

}  // namespace ui
