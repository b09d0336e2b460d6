#pragma once
// How a part below the windows (the store, the host bindings) tells the user
// of a fault: through a function that module start-up installs, so that those
// parts show no box themselves. Texts are GBK.
#include <functional>
#include <string>

namespace module {

using ErrorNotice = std::function<void(const std::string& text, const std::string& caption)>;

// Installs the function that shows an error notice; an empty one drops them.
void setErrorNotice(ErrorNotice notice);

// Shows an error notice through the installed function; nothing without one.
void showErrorNotice(const std::string& text, const std::string& caption);

}  // namespace module
