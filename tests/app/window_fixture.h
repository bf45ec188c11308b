#pragma once

#include <QApplication>
#include <QString>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "commands/program_settings.h"
#include "commands/program_state.h"
#include "base/code_page.h"
#include "tests/app/recording_dialogs.h"
#include "tests/support/test_text.h"

namespace velbrook::test {

using test_support::Gb;

inline const ProgramSettings kTestSettings{"127.0.0.1:1", "127.0.0.1:2", "example.test"};

// A real main window, shown offscreen and active, so that focus moves as it does on a desktop.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(state, kTestSettings, dialogs);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  template <typename T>
  T* Find(const char* name) const {
    return window->findChild<T*>(QString::fromUtf8(name));
  }

  ProgramState state;
  RecordingDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

}  // namespace velbrook::test
