// A private program folder per test with the wave work folders, the error
// box and questions captured, and the core's dialogs reset afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "waveeditor/editor/progress.h"
#include "waveeditor/editor/wavehooks.h"
#include "waveeditor/editor/workfiles.h"
#include "waveeditor/tests/wavetestfiles.h"

class WaveTest : public ::testing::Test {
protected:
    // The order counts: the folder is made, VORNA_HOME names it, the base folders are set up, and
    // AppDir is read after that.
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/vorna-wave-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home = tmpl;
        ::setenv("VORNA_HOME", home.c_str(), 1);
        ASSERT_TRUE(InitializeBaseFolders());
        ASSERT_TRUE(InitWaveWorkPaths(AppDir));
        errors.clear();
        // Both handlers capture this fixture, so they must be gone before it is destroyed.
        SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
        SetConfirmationHandler([this](const std::string& t) {
            questions.push_back(t);
            return answer;
        });
    }
    void TearDown() override
    {
        // Handlers and dialogs are reset first, then the work files are deleted while their folder
        // still exists, and the folder goes last.
        SetErrorMessageHandler(nullptr);
        SetConfirmationHandler(nullptr);
        SetWaveProgressFactory(nullptr);
        WaveDialogs() = TWaveDialogs{};
        DeleteAllWaveWorkFiles();
        std::filesystem::remove_all(home);
    }
    std::string Path(const std::string& name) const { return home + "/" + name; }

    std::string home;
    std::vector<std::string> errors, questions;
    // What a captured question is answered with; a test sets it to false to play a refusal.
    bool answer = true;
};
