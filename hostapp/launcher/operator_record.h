#pragma once
// What the host's data says of the operator oa-host runs for, read before
// anything opens: whether the staff table has anyone at all, whether the
// operator is on it or has rights in the host, and the operator's name.
#include <mysql.h>

#include <string>

namespace launcher {

struct OperatorRecord {
    bool staffTableEmpty = false;  // no staff data at all (a fresh database)
    bool onStaff = false;          // a row of personnel_file has the number
    bool hasRights = false;        // host_operator_rights has a row for it, on any menu
    std::string name;              // GBK; empty when not on the staff table

    // Known to the host: on the staff table or given rights.
    bool known() const { return onStaff || hasRights; }
};

// Reads the record of `employeeNumber` (GBK). False and a GBK message when
// the server cannot answer.
bool lookUpOperator(MYSQL* connection, const std::string& employeeNumber, OperatorRecord* record, std::string* error);

}  // namespace launcher
