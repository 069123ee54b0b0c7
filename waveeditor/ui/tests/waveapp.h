// The one application object of a wave-editor window test program, a
// helper that works a modal dialog once it is up, and a fixture for the
// window tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "waveeditor/options.h"
#include "waveeditor/tests/wavetestfixture.h"

// The running application, made on first use; offscreen unless the caller
// chose a platform (the screenshot child runs on xcb).
inline QApplication* WaveApp()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "waveeditor_ui_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// Runs Work on the modal dialog once it is up.
inline void WhenShown(std::function<void(QWidget*)> Work)
{
    QTimer::singleShot(0, [Work] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        Work(w);
    });
}

// The core's test folder and captured messages, with the editor's options
// and colours the pictures can tell apart.
class WaveHomeTest : public WaveTest {
protected:
    void SetUp() override
    {
        WaveApp();
        WaveTest::SetUp();
        VWaveOptionsModuleStartup();
        UseTestColours();
    }
    // Pure colours the tests can tell apart, no shading.
    static void UseTestColours()
    {
        VWaveOptions->WaveColor = 0x00FF00;
        VWaveOptions->MinorLineColor = 0x404040;
        VWaveOptions->AllowFade = false;
    }
    void TearDown() override
    {
        VWaveOptionsModuleShutdown();
        WaveTest::TearDown();
    }
};
