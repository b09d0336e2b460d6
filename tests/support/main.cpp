// Test main: one QApplication for the whole program, on the platform named by
// QT_QPA_PLATFORM (offscreen unless told otherwise). The program ends after
// the threads Qt ended with the application have left it, so that the
// sanitizer build's leak check at exit never sees one of them half gone.
#include "platform/ui/application.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const ui::EndedQtThreadsWait threadsEnded;  // before the application: goes after it
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::failOnUnexpectedMessageBoxes();
    testsupport::installModalWindowWatch();
    return RUN_ALL_TESTS();
}
