#pragma once
// libxlsxwriter prints messages of its own on standard error when it fails
// ("[ERROR][./src/packager.c:1541]: Error in closing member in the zipfile",
// "[ERROR] workbook_close(): … System error = No space left on device"),
// beside the one line a failed export prints. LibraryMessages takes standard
// error while such a call runs: the library's lines are kept for the caller,
// who carries their reason into its own line; any other line written
// meanwhile (by another thread) goes on to standard error as it was. File
// descriptor 2 is the process's, so one capture runs at a time (a mutex);
// when standard error cannot be taken, the library's lines go there as before.
#include <mutex>
#include <string>
#include <vector>

namespace exchange {

class LibraryMessages {
public:
    LibraryMessages();   // standard error is taken from here on
    ~LibraryMessages();  // and given back, if end() has not done it
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // Gives standard error back; the library's lines since the start, each
    // without its line break.
    std::vector<std::string> end();

private:
    std::unique_lock<std::mutex> lock_;
    int saved_ = -1;     // standard error as it was
    int captured_ = -1;  // what was written meanwhile
};

// The system's reason that one of the library's lines names ("System error =
// …", in the locale's words); "" when none does.
std::string systemReason(const std::vector<std::string>& lines);

}  // namespace exchange
