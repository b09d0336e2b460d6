// The SeriesScopeDialog: three choices and 确定 / 取消, built from its table.
#include "dialogs/scope_dialog.h"

#include "dialogs/window_place.h"
#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QDialog>
#include <QRadioButton>

#include <memory>

namespace dialogs {

// Asks which part of a series a change or deletion applies to, and blocks until the user answers.
// The window is built from a local table, its buttons are wired to accept and reject, and after
// exec() the ticked radio button is turned into the scope number. Cancelling gives 0, which
// callers must treat as "do nothing".
int askSeriesScope(bool deleting) {
    using ui::Kind;
    // 修改日程 and 删除日程 differ in the question and the first choice.
    const ui::ControlSpec controls[] = {
        {Kind::Label, "标签_系列", nullptr, 12, 10, 260, 20,
         deleting ? "这条日程属于一个重复系列，要删除：" : "这条日程属于一个重复系列，要修改："},
        {Kind::RadioButton, "单选框_这一条", nullptr, 24, 36, 240, 20, deleting ? "只删这一条" : "只改这一条"},
        {Kind::RadioButton, "单选框_以后各条", nullptr, 24, 60, 240, 20, "这一条及以后各条"},
        {Kind::RadioButton, "单选框_整个系列", nullptr, 24, 84, 240, 20, "整个系列"},
        {Kind::ImageButton, "超级按钮_确定", nullptr, 100, 116, 80, 20, "确  定"},
        {Kind::ImageButton, "超级按钮_取消", nullptr, 186, 116, 80, 20, "取  消"},
    };
    std::unique_ptr<QDialog> window(
        ui::buildWindow("SeriesScopeDialog", 0, 0, 290, 176, deleting ? "删除日程" : "修改日程", controls));
    const char* const choices[] = {"单选框_这一条", "单选框_以后各条", "单选框_整个系列"};
    // Preselects the narrowest scope, so confirming at once touches a single entry.
    if (auto* first = ui::control<QRadioButton>(window.get(), choices[0])) first->setChecked(true);
    QDialog* w = window.get();
    if (auto* ok = ui::control<QAbstractButton>(w, "超级按钮_确定"))
        QObject::connect(ok, &QAbstractButton::clicked, w, &QDialog::accept);
    if (auto* cancel = ui::control<QAbstractButton>(w, "超级按钮_取消"))
        QObject::connect(cancel, &QAbstractButton::clicked, w, &QDialog::reject);
    placeOverActiveWindow(w);
    if (window->exec() != QDialog::Accepted) return 0;
    // The window still exists after exec(), so its buttons can be read here. The order of choices
    // fixes the result: index 1, 以后各条, returns 2.
    for (int i = 0; i < 3; ++i)
        if (auto* choice = ui::control<QRadioButton>(w, choices[i]); choice && choice->isChecked()) return i + 1;
    return 0;
}

}  // namespace dialogs
