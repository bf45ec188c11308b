/*
 * Tests QtDialogs against real Qt dialogs. ShowMessage and BrowseForFolder block in a modal loop,
 * so each test first queues WhenShown. It polls from a timer inside that loop for an active modal
 * widget of the expected type, checks it, then closes it. The call under test returns only after
 * that. ScopedHome points HOME and XDG_CONFIG_HOME at a temporary folder so the browser's start
 * folder depends only on what the test creates there.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "app/qt_dialogs.h"
#include "base/code_page.h"

namespace velbrook {
namespace {

// Interval between polls; together with kPollLimit it bounds the wait at 10 ms times 500 attempts.
constexpr int kPollMs = 10;
constexpr int kPollLimit = 500;  // five seconds for a dialog to appear

// Waits (inside the dialog's own loop) for the modal dialog of type T, then lets `act` close it.
template <typename T>
void WhenShown(std::function<void(T*)> act, int attempt = 0) {
  // Each attempt schedules a fresh single-shot timer that carries act and the attempt number.
  // Polling ends when the dialog is found or after kPollLimit attempts, when a failure is
  // recorded.
  QTimer::singleShot(kPollMs, [act = std::move(act), attempt]() mutable {
    // qobject_cast gives null both when no modal widget is active and when one of another type is,
    // so both cases poll again.
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      act(dialog);
    } else if (attempt < kPollLimit) {
      WhenShown<T>(std::move(act), attempt + 1);
    } else {
      ADD_FAILURE() << "the dialog did not appear";
    }
  });
}

// Points HOME at a folder of the test's own, with an empty XDG configuration, for as long as it lives.
class ScopedHome {
 public:
  // The old values are kept so the destructor can put them back for the tests that follow.
  explicit ScopedHome(const QString& home)
      : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
  }
  ~ScopedHome() {
    qputenv("HOME", oldHome_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
  }

 private:
  QByteArray oldHome_;
  QByteArray oldConfig_;
};

TEST(QtDialogsTest, MessageBoxHasTheTitleTheTextAndOneOkButton) {
  QtDialogs dialogs;
  bool seen = false;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    seen = true;
    // Text is PlainText and keeps "<b>&</b>" literally, so markup in a message is shown as typed.
    // The box has no parent and blocks the whole application.
    EXPECT_EQ(box->windowTitle(), QStringLiteral("信息："));
    EXPECT_EQ(box->text(), QStringLiteral("下载完成！ <b>&</b>"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->parentWidget(), nullptr);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    box->buttons().first()->click();
  });
  // Blocks until the queued callback clicks OK; seen proves the callback ran rather than the box
  // never opening.
  dialogs.ShowMessage(Utf8ToText("下载完成！ <b>&</b>"));
  EXPECT_TRUE(seen);
}

TEST(QtDialogsTest, FolderBrowserStartsOnTheDesktopOrElseAtHome) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ScopedHome scoped(home.path());
  // QDir::homePath() follows the HOME set by ScopedHome. Each call looks at the disk again, so the
  // result changes once Desktop is made below.
  EXPECT_EQ(FolderBrowserStartFolder(), QDir::homePath());
  ASSERT_TRUE(QDir(home.path()).mkdir("Desktop"));
  EXPECT_EQ(FolderBrowserStartFolder(), home.path() + "/Desktop");
}

TEST(QtDialogsTest, FolderBrowserGivesTheTypedFolderOrNothingWhenCancelled) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  ScopedHome scoped(home.path());
  // A non-ASCII folder name checks that the chosen path survives the conversion back to Text.
  const QString target = home.path() + QStringLiteral("/下载");
  ASSERT_TRUE(QDir().mkdir(target));
  QtDialogs dialogs;

  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择下载目录"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // Home is expected here because this test makes no Desktop folder.
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(home.path()).absolutePath());
    // If the dialog has no visible child named fileNameEdit, a failure is recorded and the dialog
    // is rejected so BrowseForFolder still returns.
    auto* pathField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (pathField == nullptr || !pathField->isVisible()) {
      ADD_FAILURE() << "no path field to type into";
      dialog->reject();
      return;
    }
    pathField->setText(target);
    // Return accepts the typed folder and ends the dialog's loop.
    QTest::keyClick(pathField, Qt::Key_Return);
  });
  EXPECT_EQ(dialogs.BrowseForFolder(Utf8ToText("选择下载目录")), Utf8ToText(target.toStdString()));

  // An empty answer alone would also come from a browser that never opened.
  bool cancelSeen = false;
  WhenShown<QFileDialog>([&cancelSeen](QFileDialog* dialog) {
    cancelSeen = true;
    dialog->reject();
  });
  // A rejected dialog gives an empty Text.
  EXPECT_EQ(dialogs.BrowseForFolder(Utf8ToText("选择下载目录")), "");
  EXPECT_TRUE(cancelSeen);
}

}  // namespace
}  // namespace velbrook
