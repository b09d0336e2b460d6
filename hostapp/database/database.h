#pragma once
// The host's database: the host's own tables and the module's three tables
// (zg_rc, personnel_file, personmanage_sort), the host's seed rows, the demo
// data, and the private MariaDB server that oa-host starts when it is given
// no server. Texts are GBK; SQL in this library is written in UTF-8 source and
// converted before it is sent. Error texts handed back are GBK as well.
#include <mysql.h>

#include <functional>
#include <string>
#include <vector>

namespace hostdb {

// One server to connect to: a host without a socket connects over TCP (also
// for "localhost"); a socket wins over a host; neither = the client's default
// socket.
struct ServerNode {
    std::string host;    // TCP host; empty = use socket
    unsigned port = 3306;
    std::string socket;  // Unix socket path
};

// How long one read or one write on the connection may wait for the server
// before the statement fails (seconds): far beyond the longest search, short
// enough that a server that stopped answering does not hold the window.
inline constexpr unsigned kDefaultIoTimeoutSeconds = 60;

// Everything a connection is opened and restored with. An empty socket and
// host mean "start the private server". Texts are GBK (the database name
// included).
struct ServerAddress {
    std::string host;      // TCP host; empty = use socket
    unsigned port = 3306;
    std::string socket;    // Unix socket path
    std::string user = "root";
    std::string password;  // never printed or logged
    std::string database = "oa";
    unsigned readTimeoutSeconds = kDefaultIoTimeoutSeconds;
    unsigned writeTimeoutSeconds = kDefaultIoTimeoutSeconds;
    // How long connecting may wait for the server's greeting. A restore of a
    // lost connection waits no longer than readTimeoutSeconds either, so that
    // a server that stopped answering holds the window no longer than the
    // documented timeout.
    unsigned connectTimeoutSeconds = 10;

    // Further servers holding the same data (the other nodes of a cluster),
    // tried in order after the first when connecting, and in turn when the
    // connection to one of them is lost.
    std::vector<ServerNode> moreNodes;

    // The servers to try, in order, when connecting or restoring.
    std::vector<ServerNode> nodes() const {
        std::vector<ServerNode> all{ServerNode{host, port, socket}};
        all.insert(all.end(), moreNodes.begin(), moreNodes.end());
        return all;
    }
};

// Opens a connection with character set gbk, the address's read and write
// timeouts, and selects the database, which is created (default character
// set gbk) when it does not exist. nullptr and a plain message in `error`
// when it fails (the message never holds the password). The handle carries a
// ConnectionLink (link.h) through which the host's service libraries restore
// it, as the same MYSQL*, when it is lost. Close it with disconnect().
MYSQL* connect(const ServerAddress& address, std::string* error);

// A second connection to the servers of one that connect() opened, with the
// same address, password, timeouts and restore step (for a part of the host
// that works beside the module, such as the reminders). nullptr and `error`
// when it cannot be opened or `connection` is not the host's.
MYSQL* connectAlike(MYSQL* connection, std::string* error);

// The same, but a server that cannot be reached now still gives the handle,
// not connected yet: `error` says why, its first statement fails as on a
// lost connection and the restore connects it (for a part of the host that
// waits for the server rather than give up). nullptr only when `connection`
// is not the host's or no client could be made.
MYSQL* connectAlikeOrLater(MYSQL* connection, std::string* error);

// Closes a connection from connect() and frees its handle (nullptr: nothing).
void disconnect(MYSQL* connection);

// Runs before each restore of the connection, e.g. to start a private server
// again that died; false and a GBK message stop the restore with that message.
void setBeforeRestore(MYSQL* connection, std::function<bool(std::string* error)> before);

// Creates, when missing, every host table and the three module tables, all
// with GBK as their default character set and with indexes on the columns the
// module's statements filter by. Idempotent. False and `error` on failure.
bool createSchema(MYSQL* connection, std::string* error);

// Adds the server's change counters: for every host table and every module
// table an AFTER INSERT, UPDATE and DELETE trigger (named host_count_<table>_
// <event>) that raises the table's row in host_table_changes, and that row.
// A schema addition: no row of the counted tables changes. Triggers that are
// there are kept. False and `error` when the server refuses (the user lacks
// the TRIGGER privilege, say); tables left without their counter row are then
// counted every time.
bool addChangeCounters(MYSQL* connection, std::string* error);

// Adds the sortable form of zg_rc's `日志日期` (forms/date_order.h): an
// invisible generated column and the indexes (staff number, date, start time)
// and (date, start time), where they are missing; a column made with an
// earlier form of the key (its comment tells) gets the present one, once,
// its indexes rebuilt by the server. A schema addition: no row
// changes and `select *` gives the same columns. False and `error` when the
// server refuses (no ALTER privilege, say); lists are then ordered by the
// same expression, which the server computes for every row it orders.
bool addDateOrder(MYSQL* connection, std::string* error);

// Keeps what other tables hold of an entry true whatever deletes it
// (docs/series.md, docs/export.md), by two AFTER DELETE triggers on zg_rc
// that act in the same statement: kSeriesLinkTrigger sets the entry_id of
// the deleted entry's occurrence row to NULL (that occurrence deleted, as
// 只删这一条 leaves it), kEntryDetailsTrigger deletes its host_entry_details
// row (an entry id the server gives again never inherits a place or an
// alarm's lead). Rows that a delete before the triggers left pointing at no
// entry are mended the same way. A schema addition, idempotent. False and
// `error` when the server refuses (no TRIGGER privilege): a delete outside
// the series commands then leaves them pointing at the gone entry.
inline constexpr const char* kSeriesLinkTrigger = "host_series_entry_deleted";
inline constexpr const char* kEntryDetailsTrigger = "host_entry_details_deleted";
bool addEntryLinks(MYSQL* connection, std::string* error);

// What oa-host adds to every database it opens, after the schema, its seed
// rows and any demo data: the change counters (addChangeCounters), the
// date order (addDateOrder), then the entry links (addEntryLinks). Lists
// work without any, only slower, so one the server refuses does not stop
// the others. Each refusal's GBK message; empty when added or there already.
struct ListAdditions {
    std::string changeCounters;
    std::string dateOrder;
    std::string entryLinks;
};
ListAdditions addListAdditions(MYSQL* connection);

// The host's own seed rows: message texts for every MessageCode, main title,
// sub-titles, configuration defaults, the standard list scheme. Idempotent:
// rows that exist (perhaps edited by an administrator) are kept.
bool seedHostData(MYSQL* connection, std::string* error);

struct DemoSize {
    int categories = 30;
    int staff = 300;
    int entries = 30000;
};
// Demo departments, staff and schedule entries, and the two demo operators:
// "demo" (rights 02, 03, 04, 05 on every menu) and "guest" (right 02 only).
// Meant for empty module tables (it adds rows; see isDemoDataMissing). One
// transaction: on failure nothing is left behind. The rows are the same on
// every run (a fixed pseudo-random sequence); only the current year's dates
// follow the clock.
bool fillDemoData(MYSQL* connection, const DemoSize& size, std::string* error);

// True when personnel_file has no rows, i.e. demo data may be filled.
// False (and `error`) when the table cannot be read.
bool isDemoDataMissing(MYSQL* connection, bool* missing, std::string* error);

// Grants an operator a rights text for a menu number (the host's format),
// replacing the operator's previous rights for that menu.
bool setRights(MYSQL* connection, const std::string& employeeNumber, const std::string& menuNumber,
               const std::string& rightsText, std::string* error);

// The host's main title (host_settings 'main_title'); empty when unset.
std::string mainTitle(MYSQL* connection);
// The sub-title of a menu number (host_menus); empty when unset.
std::string subTitle(MYSQL* connection, const std::string& menuNumber);

// A GBK text escaped for a statement by the server's rules for the
// connection's character set, so that double-byte characters stay whole.
// Wrap the result in single quotes.
std::string escape(MYSQL* connection, const std::string& text);

}  // namespace hostdb
