#pragma once
// The controls of a window bound to a controller's QPointer members through
// one table per controller.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <span>

namespace ui {

// A controller keeps the controls of its window in QPointer members, so that a
// control destroyed with its window reads as null, and binds them through one
// table of (member, control name):
//   static constexpr ui::ControlBinding<ViewController> kControls[] = {
//       ui::bindControl<&ViewController::window_>(nullptr),  // the window itself
//       ui::bindControl<&ViewController::title_>("透明标签_提醒标题"), ...};
//   ui::attachControls(*this, window, kControls);  ...  ui::detachControls(*this, kControls);
// A control that is missing, or not of the member's type, binds as null.
template <typename Owner>
struct ControlBinding {
    const char* name;  // nullptr: the window itself
    void (*attach)(Owner& owner, QWidget* window, const char* name);
    void (*detach)(Owner& owner);
};

namespace binding_detail {
template <typename Member>
struct MemberOf;
template <typename Owner, typename Control>
struct MemberOf<QPointer<Control> Owner::*> {
    using OwnerType = Owner;
    using ControlType = Control;
};
}  // namespace binding_detail

template <auto member>
constexpr auto bindControl(const char* name) {
    using Of = binding_detail::MemberOf<decltype(member)>;
    using Owner = typename Of::OwnerType;
    using Control = typename Of::ControlType;
    return ControlBinding<Owner>{
        name,
        [](Owner& owner, QWidget* window, const char* controlName) {
            owner.*member = controlName ? window->findChild<Control*>(QString::fromUtf8(controlName))
                                        : qobject_cast<Control*>(window);
        },
        [](Owner& owner) { owner.*member = nullptr; }};
}

template <typename Owner>
void attachControls(Owner& owner, QWidget* window, std::span<const ControlBinding<Owner>> table) {
    for (const ControlBinding<Owner>& entry : table) entry.attach(owner, window, entry.name);
}
template <typename Owner>
void detachControls(Owner& owner, std::span<const ControlBinding<Owner>> table) {
    for (const ControlBinding<Owner>& entry : table) entry.detach(owner);
}

}  // namespace ui
