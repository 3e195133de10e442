#pragma once

#include "app/base/utils/thread_exit.h"

#include <QString>

namespace TestEnv {

// Points HOME, the XDG folders and the temporary directory at a fresh folder below the build tree,
// so a test never reads or writes the real home. Call before QCoreApplication is created.
void isolate();

// The folder chosen by `isolate()`.
QString root();

} // namespace TestEnv

// Use instead of QTEST_MAIN / QTEST_GUILESS_MAIN: isolates the environment first, and lets the
// thread pool's threads end before the process exits.
#define PLOVERA_TEST_MAIN_WITH(Application, TestClass)                                                       \
    int main(int argc, char** argv) {                                                                        \
        TestEnv::isolate();                                                                                  \
        int result = 0;                                                                                      \
        {                                                                                                    \
            Application app(argc, argv);                                                                     \
            TestClass tc;                                                                                    \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            result = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        ThreadExit::awaitPooledThreads();                                                                    \
        return result;                                                                                       \
    }

#define PLOVERA_TEST_MAIN(TestClass) PLOVERA_TEST_MAIN_WITH(QCoreApplication, TestClass)
#define PLOVERA_TEST_GUI_MAIN(TestClass) PLOVERA_TEST_MAIN_WITH(QGuiApplication, TestClass)
