// Test entry point: every test program runs headless with a private runtime folder.
#include "ui/Application.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QTemporaryDir* runtimeDir = nullptr;
    if (!getenv("XDG_RUNTIME_DIR")) {
        runtimeDir = new QTemporaryDir;
        chmod(runtimeDir->path().toLocal8Bit().constData(), 0700);
        setenv("XDG_RUNTIME_DIR", runtimeDir->path().toLocal8Bit().constData(), 1);
    }
    // The program's own application object, with its last guard.
    ui::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    delete runtimeDir;
    return rc;
}
