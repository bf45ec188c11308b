/*
 * Tests how the window turns a settings file into ProgramSettings. WindowSettings returns the
 * file's settings laid over the built-in ones. For a bad file it shows a modal message box with
 * the problem and returns nullopt. SettingsProblemText builds that box text from the path and the
 * problem from ReadSettingsFile. Each test writes velbrook.conf into a temporary folder, and
 * WhenBoxShown polls from a timer inside the box's modal loop to check the box and close it.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/qt_dialogs.h"
#include "app/window_settings.h"

namespace velbrook {
namespace {

// Interval between polls; with kPollLimit it bounds the wait at 10 ms times 500 attempts.
constexpr int kPollMs = 10;
constexpr int kPollLimit = 500;  // five seconds for the box to appear

// Waits (inside the box's own loop) for the modal message box, then lets `act` close it.
void WhenBoxShown(std::function<void(QMessageBox*)> act, int attempt = 0) {
  // Each attempt schedules a fresh single-shot timer that carries act and the attempt number,
  // ending when the box is found or after kPollLimit attempts.
  QTimer::singleShot(kPollMs, [act = std::move(act), attempt]() mutable {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      act(box);
    } else if (attempt < kPollLimit) {
      WhenBoxShown(std::move(act), attempt + 1);
    } else {
      ADD_FAILURE() << "the message box did not appear";
    }
  });
}

class WindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  // WriteOnly truncates, so each call replaces the whole file. EXPECT is used because ASSERT
  // cannot return from a function that returns a value.
  std::string Write(const char* text) const {
    QFile file(folder.filePath(QStringLiteral("velbrook.conf")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(text), static_cast<qint64>(std::strlen(text)));
    return file.fileName().toStdString();
  }

  QTemporaryDir folder;
  QtDialogs dialogs;
  // The file's values override these; the second half of the first test reads resolverHost back
  // from the file.
  const ProgramSettings builtIn{"built.playlist", "built.resolver", "d"};
};

// The box speaks Chinese only: its text, its title and its button, which is Qt's own and so needs
// Qt's translation before it shows; and it carries the program's icon like the window.
TEST_F(WindowSettingsTest, ABadFileIsToldInAChineseBoxWithTheProgramsIcon) {
  // 99 lies outside the 1 to 16 that the expected sentence names for jobs.
  const std::string path = Write("jobs = 99\n");
  bool seen = false;
  WhenBoxShown([&](QMessageBox* box) {
    seen = true;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("信息："));
    // The text is a fixed first line, then the path, then one sentence for the problem.
    EXPECT_EQ(box->text(), QStringLiteral(u"设置文件有误，程序无法打开：\n") + QString::fromStdString(path) +
                               QStringLiteral(u"\n设置项 jobs 的值 \"99\" 不是 1 到 16 之间的整数。"));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("确定"));
    EXPECT_FALSE(box->windowIcon().isNull());
    box->buttons().first()->click();
  });
  // The call returns only after the queued callback clicks the button, and gives nullopt for the
  // bad file.
  EXPECT_EQ(WindowSettings(path, builtIn, dialogs), std::nullopt);
  EXPECT_TRUE(seen);

  Write("resolver-host = r.example:8080\n");
  // No callback is queued here, so this call must show no box and must return the file's settings.
  const std::optional<ProgramSettings> good = WindowSettings(path, builtIn, dialogs);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->resolverHost, "r.example:8080");
}

TEST_F(WindowSettingsTest, EachProblemIsToldInChinese) {
  const std::string path = folder.filePath(QStringLiteral("velbrook.conf")).toStdString();
  // Each case pairs a file's text with the sentence expected after the first line and the path.
  // The \x1 in the tags case is shown back as \x01, and the unknown key lists every valid key.
  const std::pair<const char*, const char16_t*> cases[] = {
      {"playlist-host = ftp://p.example\n",
       u"设置项 playlist-host 的值 \"ftp://p.example\" 不是主机名或地址（可带端口）。"},
      {"resolver-host = a.example, b.example\n", u"设置项 resolver-host 有多个值，只能有一个。"},
      {"retries = 101\n", u"设置项 retries 的值 \"101\" 不是 0 到 100 之间的整数。"},
      {"tags = \"yes\\x1\"\n", u"设置项 tags 的值 \"yes\\x01\" 既不是 true 也不是 false。"},
      {"host = h\n",
       u"没有名为 host "
       u"的设置项（设置项有：playlist-host、resolver、resolver-"
       u"host、bitrate、jobs、retries、tags、m3u、output、"
       u"lyrics）。"},
      {"resolver = ftp://r.example/{id}\n",
       u"设置项 resolver 的值 \"ftp://r.example/{id}\" 不是解析服务的地址模板（http:// 或 https:// 开头，含 "
       u"{id}）。"},
      {"bitrate = 256\n", u"设置项 bitrate 的值 \"256\" 不是 128、192、320 或 999。"},
      {"output = {name}\n",
       u"设置项 output 的值 \"{name}\" 不是文件名模板（字段有 "
       u"{artist}、{artists}、{title}、{album}、{track}、"
       u"{index}、{id}）。"},
      {"lyrics = yes\n", u"设置项 lyrics 的值 \"yes\" 既不是 true 或 false，也不是含 {id} 的歌词地址模板。"},
      {"resolver = http://r.example/{id}\nresolver-host = r.example\n",
       u"resolver 和 resolver-host 只能设置其中一个。"},
  };
  for (const auto& [text, sentence] : cases) {
    Write(text);
    // The text is built straight from ReadSettingsFile's problem, without showing a box.
    const SettingsFileResult read = ReadSettingsFile(path, builtIn);
    EXPECT_EQ(SettingsProblemText(path, read.problem), QStringLiteral(u"设置文件有误，程序无法打开：\n") +
                                                           QString::fromStdString(path) + QLatin1Char('\n') +
                                                           QString::fromUtf16(sentence))
        << text;
  }
  QFile::remove(QString::fromStdString(path));
  // A folder now has the file's name, and reading it must report a folder rather than a file.
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(path)));
  EXPECT_TRUE(SettingsProblemText(path, ReadSettingsFile(path, builtIn).problem)
                  .endsWith(QStringLiteral(u"\n这是一个文件夹，不是文件。")));
}

}  // namespace
}  // namespace velbrook
