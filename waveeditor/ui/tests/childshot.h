// Screenshots of dialogs as a user sees them: a second run of this test
// program draws the dialog on the Xvfb display (a real X server, with the
// window system's frame and fonts) and saves its picture, which is kept
// under the build's screenshots folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <unistd.h>

#include <filesystem>

// Runs the tests matching Filter in a child on Display, with ShotVar naming
// the picture it saves as screenshots/Name; Img is that picture (null when
// the child failed).
inline void ShootInChildRun(const char* Display, const char* ShotVar, const char* Name,
                            const char* Filter, QImage& Img)
{
    QDir().mkpath(VORNA_BUILD_DIR "/screenshots");
    const QString png = QString(VORNA_BUILD_DIR "/screenshots/") + Name;
    QFile::remove(png);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", Display);
    env.insert(ShotVar, png);
    char tmpl[] = "/tmp/vorna-shot-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    env.insert("VORNA_HOME", tmpl);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + Filter});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    std::filesystem::remove_all(tmpl);
    Img = QImage(png);
}

// True when something was drawn: the picture is not one flat colour.
inline bool PictureVaries(const QImage& Img)
{
    const QColor first = Img.pixelColor(0, 0);
    for (int y = 0; y < Img.height(); y += 7)
        for (int x = 0; x < Img.width(); x += 7)
            if (Img.pixelColor(x, y) != first) return true;
    return false;
}
