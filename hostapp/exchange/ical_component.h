#pragma once
// A libical component owned by a std::unique_ptr, for the export's writer and
// the import's reader alike.
#include <libical/ical.h>

#include <memory>

namespace exchange {

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

}  // namespace exchange
