/*
 * Reports a wrong settings file in Chinese and prepares the Qt application once. WindowSettings
 * reads the file over the built-in settings and gives them back when the reader reports no error.
 * Otherwise it prints that error to stderr, calls PrepareApplication so the box has Qt's Chinese
 * texts and the desktop identity, and shows SettingsProblemText through the given dialogs. That
 * text is a fixed heading, the path and one ProblemSentence for the problem's kind, each on its
 * own line.
 */
#include "app/window_settings.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

#include "app/application_icon.h"
#include "app/dialogs.h"
#include "app/qt_text.h"

namespace velbrook {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// What is wrong, in a sentence of its own under the file's path.
QString ProblemSentence(const SettingsProblem& problem) {
  using Kind = SettingsProblem::Kind;
  // Both are built before the switch for every kind, although only the per-key kinds use them; the
  // value is quoted by QuotedSettingValue first.
  const QString key = Utf8(problem.key);
  const QString value = Utf8(QuotedSettingValue(problem.value));
  switch (problem.kind) {
    case Kind::kUnreadable:
      return QStringLiteral(u"无法读取这个文件。");
    case Kind::kFolder:
      return QStringLiteral(u"这是一个文件夹，不是文件。");
    case Kind::kNotIni:
      return QStringLiteral(u"这不是由“键 = 值”各行组成的设置文件。");
    case Kind::kSeveralValues:
      return QStringLiteral(u"设置项 %1 有多个值，只能有一个。").arg(key);
    case Kind::kUnknownKey:
      return QStringLiteral(u"没有名为 %1 的设置项（设置项有：%2）。")
          .arg(key, Utf8(KnownSettingNames("、")));
    case Kind::kNotHost:
      return QStringLiteral(u"设置项 %1 的值 %2 不是主机名或地址（可带端口）。").arg(key, value);
    case Kind::kNotCount:
      return QStringLiteral(u"设置项 %1 的值 %2 不是 %3 到 %4 之间的整数。")
          .arg(key, value, QString::number(problem.least), QString::number(problem.most));
    case Kind::kNotSwitch:
      return QStringLiteral(u"设置项 %1 的值 %2 既不是 true 也不是 false。").arg(key, value);
    case Kind::kNotResolver:
      return QStringLiteral(
                 u"设置项 %1 的值 %2 不是解析服务的地址模板（http:// 或 https:// 开头，含 {id}）。")
          .arg(key, value);
    case Kind::kNotBitRate:
      return QStringLiteral(u"设置项 %1 的值 %2 不是 128、192、320 或 999。").arg(key, value);
    case Kind::kNotTemplate:
      return QStringLiteral(
                 u"设置项 %1 的值 %2 不是文件名模板（字段有 {artist}、{artists}、{title}、{album}、"
                 u"{track}、{index}、{id}）。")
          .arg(key, value);
    case Kind::kNotLyrics:
      return QStringLiteral(u"设置项 %1 的值 %2 既不是 true 或 false，也不是含 {id} 的歌词地址模板。")
          .arg(key, value);
    case Kind::kBothResolvers:
      return QStringLiteral(u"resolver 和 resolver-host 只能设置其中一个。");
    // kNone, like any value that matches no case, falls out of the switch to the generic sentence
    // below.
    case Kind::kNone:
      break;
  }
  return QStringLiteral(u"原因不明。");
}

}  // namespace

void PrepareApplication() {
  // A function-local static, so every call after the first returns at once.
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  // Without the translation files Qt's English texts stay.
  static QTranslator qtTexts;
  // qtTexts is static because installTranslator keeps only a pointer to it, which must stay valid
  // while the application runs.
  if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtTexts);
  }
  SetDesktopIdentity();
}

QString SettingsProblemText(const std::string& path, const SettingsProblem& problem) {
  return QStringLiteral(u"设置文件有误，程序无法打开：\n") + Utf8(path) + QLatin1Char('\n') +
         ProblemSentence(problem);
}

std::optional<ProgramSettings> WindowSettings(const std::string& path, const ProgramSettings& builtIn,
                                              Dialogs& dialogs) {
  const SettingsFileResult read = ReadSettingsFile(path, builtIn);
  // An empty error string is how the reader signals success.
  if (read.error.empty()) return read.settings;
  std::fprintf(stderr, "velbrook: %s\n", read.error.c_str());
  // The box can come before any window, so the texts and icon are set up here; the flag in
  // PrepareApplication makes a later call do nothing.
  PrepareApplication();
  dialogs.ShowMessage(ToText(SettingsProblemText(path, read.problem)));
  return std::nullopt;
}

}  // namespace velbrook
