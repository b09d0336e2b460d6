// Standard error taken around a library's calls: the library's lines are
// kept for the caller, every other line (another thread's) goes on to
// standard error, and the descriptor is the one it was afterwards.
#include "hostapp/exchange/library_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(LibraryMessages, KeepsTheLibrarysLinesAndPassesOthersOn) {
    struct stat before {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &before), 0);
    testing::internal::CaptureStderr();
    std::vector<std::string> kept;
    {
        exchange::LibraryMessages library;
        std::fprintf(stderr, "[ERROR][./src/packager.c:1541]: Error in closing member in the zipfile\n");
        std::thread([] { std::fprintf(stderr, "another thread's line\n"); }).join();
        std::fprintf(stderr,
                     "[WARNING]: a warning\n[ERROR] workbook_close(): System error = No space left on device\n");
        std::fprintf(stderr, "the last line, not ended");
        errno = ENOSPC;
        kept = library.end();
        EXPECT_EQ(errno, ENOSPC) << "errno as the library left it";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "another thread's line\nthe last line, not ended");
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "[ERROR][./src/packager.c:1541]: Error in closing member in the zipfile",
                        "[WARNING]: a warning",
                        "[ERROR] workbook_close(): System error = No space left on device",
                    }));
    EXPECT_EQ(exchange::systemReason(kept), "No space left on device");
    EXPECT_EQ(exchange::systemReason({"[ERROR][./src/packager.c:1541]: Error in closing member in the zipfile"}), "");

    // Standard error is the same file again, also after a capture that ends
    // without end(), and the next capture starts (the first let go of it).
    { exchange::LibraryMessages unended; }
    struct stat after {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &after), 0);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    exchange::LibraryMessages again;
    EXPECT_TRUE(again.end().empty());
}

}  // namespace
