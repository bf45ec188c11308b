/*
 * Checks the main window as first shown against a table of each control's Qt class, geometry, text
 * and font. It then checks the window's title, fixed size, flags and centring, the label formats,
 * captions given as Gb text, immediate repainting, the list's 64-bit item values, and the dialogs
 * interface. The WindowTest fixture supplies window, state, dialogs and Find. Tests that need
 * another window either build a second MainWindow on the same state or replace window.
 */
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tests/app/window_fixture.h"

namespace velbrook::test {
namespace {

// 0 can serve as the marker because no control is expected at a pixel size of 0. Entries that
// carry it are compared with the application font as a whole.
constexpr int kApplicationFont = 0;  // the control keeps the application's font

// One control's expected look. The geometry is the one QWidget::geometry reports, relative to the
// control's parent.
struct ControlLook {
  const char* name;
  const char* kind;  // Qt class name
  QRect geometry;
  const char* text;
  int fontPixels;
};

// The edit box and the list start empty. The list has no entry in ShownText, so its text compares
// as empty.
const ControlLook kFirstShown[] = {
    {"标签1", "QLabel", QRect(16, 16, 56, 24), "歌单ID", 16},
    {"编辑框1", "QLineEdit", QRect(80, 16, 112, 24), "", 16},
    {"按钮1", "QPushButton", QRect(200, 16, 120, 24), "获取歌曲列表", 16},
    {"列表框1", "QListWidget", QRect(16, 48, 304, 248), "", kApplicationFont},
    {"标签2", "QLabel", QRect(16, 304, 216, 32), "歌曲地址", 12},
    {"按钮2", "QPushButton", QRect(232, 304, 88, 24), "开始下载", kApplicationFont},
    {"按钮3", "QPushButton", QRect(232, 328, 88, 24), "停止下载", kApplicationFont},
    {"标签3", "QLabel", QRect(16, 336, 216, 16), "进度", kApplicationFont},
};

// Tries the three text-bearing kinds in turn. Any other widget, such as the list, yields an empty
// string.
QString ShownText(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
  return {};
}

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, FirstShownControlsHaveTheirPlaceTextAndFont) {
  const QRect clientArea = window->rect();
  for (const ControlLook& expected : kFirstShown) {
    SCOPED_TRACE(expected.name);
    const QWidget* control = Find<QWidget>(expected.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->inherits(expected.kind));
    EXPECT_EQ(control->geometry(), expected.geometry);
    EXPECT_TRUE(clientArea.contains(control->geometry())) << "partly outside the client area";
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(ShownText(control), QString::fromUtf8(expected.text));
    const QFont font = control->font();
    // Controls without their own size must carry the application font unchanged. The others may
    // differ only in pixel size, and must keep normal weight and the application's family.
    if (expected.fontPixels == kApplicationFont) {
      EXPECT_EQ(font, QApplication::font());
    } else {
      EXPECT_EQ(font.pixelSize(), expected.fontPixels);
      EXPECT_EQ(font.weight(), QFont::Normal);
      EXPECT_EQ(font.family(), QApplication::font().family());
    }
  }
  // A freshly shown window has processed nothing and listed nothing.
  EXPECT_EQ(state.ProcessedCount(), 0);
  EXPECT_EQ(window->ListCount(), 0);
}

// The sizes were drawn for a 12-pixel interface font: a larger one shrinks to 12 pixels in the
// controls that keep the interface font, and the controls with their own sizes keep them.
TEST_F(MainWindowTest, ALargeInterfaceFontIsUsedAtTwelvePixels) {
  const QFont usual = QApplication::font();
  QFont large = usual;
  large.setPixelSize(17);
  // The large font is in force only while the second window is built and is restored before any
  // check, so a failing check cannot leave it behind for later tests. The test thus needs the
  // controls to take their fonts at construction.
  QApplication::setFont(large);
  MainWindow second(state, kTestSettings, dialogs);
  QApplication::setFont(usual);
  for (const ControlLook& expected : kFirstShown) {
    SCOPED_TRACE(expected.name);
    const QFont font = second.findChild<QWidget*>(QString::fromUtf8(expected.name))->font();
    EXPECT_EQ(font.family(), large.family());
    // With 17 pixels set, the controls marked kApplicationFont are expected at 12 pixels, while
    // 标签1 keeps 16 and 标签2 keeps 12.
    EXPECT_EQ(font.pixelSize(), expected.fontPixels == kApplicationFont ? 12 : expected.fontPixels);
  }
}

TEST_F(MainWindowTest, WindowIsFixedTitledAndCentred) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Velbrook example.test"));
  EXPECT_EQ(window->size(), QSize(332, 357));
  // Equal minimum and maximum sizes are what make the window's size fixed.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

  const QRect screen = window->screen()->geometry();
  // The expected position centres a 338 by 386 box on the window's screen, which is not the
  // window's own size. On a 1920 by 1080 screen at the origin this gives (791, 347) after integer
  // division.
  EXPECT_EQ(window->pos(),
            QPoint(screen.x() + (screen.width() - 338) / 2, screen.y() + (screen.height() - 386) / 2));
}

TEST_F(MainWindowTest, CreatingTheWindowResetsProcessedCount) {
  // The constructor writes 0 into the shared state, so a count left over from an earlier window
  // does not carry over.
  state.SetProcessedCount(7);
  MainWindow second(state, kTestSettings, dialogs);
  EXPECT_EQ(state.ProcessedCount(), 0);
}

TEST_F(MainWindowTest, LabelsShowPlainTextAndWrapOnlyTheStatus) {
  struct LabelLayout {
    const char* name;
    bool wraps;
    Qt::Alignment alignment;
  };
  // Only the status label 标签2 wraps and is top-aligned. All three labels are plain text, so
  // characters such as < or & in a song name show as typed.
  const LabelLayout layouts[] = {
      {"标签1", false, Qt::AlignLeft | Qt::AlignVCenter},
      {"标签2", true, Qt::AlignLeft | Qt::AlignTop},
      {"标签3", false, Qt::AlignLeft | Qt::AlignVCenter},
  };
  for (const LabelLayout& expected : layouts) {
    SCOPED_TRACE(expected.name);
    const QLabel* label = Find<QLabel>(expected.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->wordWrap(), expected.wraps);
    EXPECT_EQ(label->alignment(), expected.alignment);
  }
}

TEST_F(MainWindowTest, CaptionsCrossAsGb18030AndKeepEveryCharacter) {
  struct Captioned {
    Control control;
    const char* name;
  };
  const Captioned captioned[] = {{Control::标签1, "标签1"}, {Control::按钮1, "按钮1"},
                                 {Control::标签2, "标签2"}, {Control::按钮2, "按钮2"},
                                 {Control::按钮3, "按钮3"}, {Control::标签3, "标签3"}};
  // The caption mixes full-width brackets, an ampersand and an emoji outside the Basic
  // Multilingual Plane, which GB18030 encodes in four bytes. A character lost in either direction
  // would therefore show.
  const Text caption = Gb("正在处理【A & B 🎵】");
  for (const Captioned& c : captioned) {
    SCOPED_TRACE(c.name);
    window->SetCaption(c.control, caption);
    // What the control itself shows, so that a conversion that is wrong both ways cannot pass.
    EXPECT_EQ(ShownText(Find<QWidget>(c.name)), QString::fromUtf8("正在处理【A & B 🎵】"));
    EXPECT_EQ(window->Caption(c.control), caption);
  }

  // The edit box takes its caption as given, and both EditText and Caption return that same
  // string.
  window->SetCaption(Control::编辑框1, "123");
  EXPECT_EQ(Find<QLineEdit>("编辑框1")->text(), QStringLiteral("123"));
  EXPECT_EQ(window->EditText(), "123");
  EXPECT_EQ(window->Caption(Control::编辑框1), "123");

  // The list has no caption: setting one is ignored and reading it gives an empty string.
  window->SetCaption(Control::列表框1, "ignored");
  EXPECT_EQ(window->Caption(Control::列表框1), "");
}

// Counts the paint events that a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets the label still handle the paint; the filter only counts.
    return false;
  }
};

TEST_F(MainWindowTest, RepaintNowPaintsBeforeAnyEventIsHandled) {
  struct Repainted {
    const char* name;
    Control control;
  };
  for (const Repainted& repainted :
       {Repainted{"标签2", Control::标签2}, Repainted{"标签3", Control::标签3}}) {
    SCOPED_TRACE(repainted.name);
    // A fresh window each time: the two labels share their frames.
    window = std::make_unique<MainWindow>(state, kTestSettings, dialogs);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();  // nothing left pending from showing the window
    PaintCounter counter;
    QWidget* label = Find<QWidget>(repainted.name);
    label->installEventFilter(&counter);
    window->SetCaption(repainted.control, Gb("已下载：1  总大小2"));
    window->RepaintNow(repainted.control);
    // Exactly one paint with no event loop run in between shows that RepaintNow paints
    // synchronously rather than scheduling an update.
    EXPECT_EQ(counter.paints, 1);
    // The filter is removed before counter, a local of the loop body, goes away.
    label->removeEventFilter(&counter);
  }
}

TEST_F(MainWindowTest, ListKeepsOrderAndSigned64BitValues) {
  struct Item {
    const char* line;
    std::int64_t value;
  };
  // The values cover zero, both 64-bit extremes, 2^31 (the first value past a signed 32-bit int)
  // and -1. A value of -1 is also what an index outside the list returns.
  const Item items[] = {
      {"周杰伦 - 晴天", 186016},
      {"A - B", 0},
      {"Z & Y - 😀", std::numeric_limits<std::int64_t>::max()},
      {" - ", std::numeric_limits<std::int64_t>::min()},
      {"a - a", -1},
      {"b - b", 2147483648},
  };
  for (const Item& item : items) window->AddListItem(Gb(item.line), item.value);

  const QListWidget* list = Find<QListWidget>("列表框1");
  ASSERT_EQ(window->ListCount(), 6);
  ASSERT_EQ(list->count(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->item(i)->text(), QString::fromUtf8(items[i].line));  // the line as shown
    EXPECT_EQ(window->ListItemText(i), Gb(items[i].line));
    EXPECT_EQ(window->ListItemValue(i), items[i].value);
  }
  // Indexes before the start, just past the end and far past the end all give an empty text and
  // -1.
  for (int outside : {-1, 6, 100}) {
    EXPECT_EQ(window->ListItemText(outside), "");
    EXPECT_EQ(window->ListItemValue(outside), -1);
  }

  // With sorting off, items keep the order they were added in; one item at a time can be selected.
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_NE(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  window->ClearList();
  EXPECT_EQ(window->ListCount(), 0);
  // After ClearList, even index 0 is outside the list.
  EXPECT_EQ(window->ListItemValue(0), -1);
}

TEST_F(MainWindowTest, DialogsGoThroughTheReplaceableInterface) {
  // RecordingDialogs answers BrowseForFolder with folderToChoose and records each title and
  // message, so no real dialog opens.
  dialogs.folderToChoose = Gb("/音乐");
  EXPECT_EQ(window->BrowseForFolder(Gb("选择下载目录")), Gb("/音乐"));
  window->ShowMessage(Gb("下载完成！"));
  ASSERT_EQ(dialogs.browseTitles.size(), 1u);
  EXPECT_EQ(dialogs.browseTitles[0], Gb("选择下载目录"));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], Gb("下载完成！"));
}

}  // namespace
}  // namespace velbrook::test
