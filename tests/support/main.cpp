// Test main: one QApplication for the whole program, on the platform named by
// QT_QPA_PLATFORM (offscreen unless told otherwise).
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::failOnUnexpectedMessageBoxes();
    testsupport::installModalWindowWatch();
    return RUN_ALL_TESTS();
}
