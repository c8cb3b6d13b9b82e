#include "entry/screen_wiring.h"
#include "support/zelvane_test.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    installZelvaneTestListener();
    // The screens' tests run with the whole application's wiring.
    Program::setWiring(&zelvaneWireApp);
    const int result = RUN_ALL_TESTS();
    // The program's services (a wired fresh program included) end while the
    // application object still lives.
    Program::setWiring(nullptr);
    Program::reset();
    zelvaneEndTestProcess(result);
}
