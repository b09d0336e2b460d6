#pragma once
// The two host calls every part of the module makes the same way, on the
// module context's operator and connection.
#include <string>

namespace host {

// Traces a SiteCode through the host with the employee number and the module
// version.
void trace(const char* siteCode);

// Shows the host's message for a MessageCode on the connection, with an extra
// text; returns the button chosen (5 = Yes).
int message(const char* messageCode, const std::string& extra = std::string());

}  // namespace host
