#pragma once
// The server's change counters: one row per counted table in
// host_table_changes, raised by the table's own AFTER INSERT, UPDATE and
// DELETE triggers in the same transaction as the change. The host's database
// adds them (hostdb::addChangeCounters); svc_pick reads them to know that a
// remembered row count still holds. Names are ASCII.
#include <string>

namespace hostdb {

inline constexpr const char* kChangeCounterTable = "host_table_changes";

// The three triggers of a counted table, e.g. host_count_zg_rc_insert. The
// prefix keeps them apart from any trigger an administrator adds.
inline std::string changeCounterTrigger(const std::string& table, const char* event /* "insert" ... */) {
    return "host_count_" + table + "_" + event;
}

inline constexpr const char* kChangeCounterEvents[] = {"insert", "update", "delete"};

}  // namespace hostdb
