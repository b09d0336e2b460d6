#pragma once
// The control layer: every window of the module and of the host is built from
// a table of controls on standard Qt widgets, so that tests and any Qt-aware
// tool find them by objectName (the control's name) and drive them. Texts that
// cross this interface are GBK byte strings (std::string); control tables and
// object names are UTF-8 source literals.
//
// A window handle is a control's address. The registry of live controls kept
// here lets a caller check that a handle is a live control of a given kind
// (the host fills lists and trees by handle). This library is shared so that
// the module and the host libraries in one process see one registry and one
// message-box recorder.
//
// This header gathers the layer's headers, one per part; a file that needs
// one part can include that header alone.
#include "platform/ui/registry.h"
#include "platform/ui/window.h"
#include "platform/ui/binding.h"
#include "platform/ui/control_text.h"
#include "platform/ui/pictures.h"
#include "platform/ui/lists.h"
#include "platform/ui/widgets.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/file_chooser.h"
#include "platform/ui/busy_pointer.h"
#include "platform/ui/application.h"
