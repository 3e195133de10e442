#pragma once

#include <QString>

namespace TestEnv {

// Points HOME, the XDG folders and the temporary directory at a fresh folder below the build tree,
// so a test never reads or writes the real home, and sets libcrypto up as the application does
// (CryptoLibrary). Call before QCoreApplication is created.
void isolate();

// The folder chosen by `isolate()`.
QString root();

} // namespace TestEnv

// Use instead of QTEST_MAIN / QTEST_GUILESS_MAIN: isolates the environment first.
#define PLOVERA_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char** argv) {                                                                        \
        TestEnv::isolate();                                                                                  \
        QCoreApplication app(argc, argv);                                                                    \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#define PLOVERA_TEST_GUI_MAIN(TestClass)                                                                     \
    int main(int argc, char** argv) {                                                                        \
        TestEnv::isolate();                                                                                  \
        QGuiApplication app(argc, argv);                                                                     \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
