// The controls show their whole texts at their sizes, in the fonts of a real X server.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextLayout>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "tests/app/window_fixture.h"

namespace velbrook::test {
namespace {

class WholeTextDisplayTest : public WindowTest {
 protected:
  QImage Picture(QWidget* widget) const { return widget->grab().toImage(); }
};

// Whether any pixel of the column or row differs from the background in the picture's corner.
bool InkInColumn(const QImage& picture, int x) {
  for (int y = 0; y < picture.height(); ++y) {
    if (picture.pixel(x, y) != picture.pixel(0, 0)) return true;
  }
  return false;
}
bool InkInRow(const QImage& picture, int y) {
  for (int x = 0; x < picture.width(); ++x) {
    if (picture.pixel(x, y) != picture.pixel(0, 0)) return true;
  }
  return false;
}

TEST_F(WholeTextDisplayTest, LabelsShowTheirLongestTextsWhole) {
  struct Case {
    const char* label;
    Control control;
    const char* text;
  };
  const Case cases[] = {
      {"标签3", Control::标签3, "已下载：999999999  总大小999999999"},
      {"标签3", Control::标签3, "已下载：-2147483648  总大小-2147483648"},
      {"标签2", Control::标签2, "正在处理【Queen - Bohemian / Rhapsody】"},
      {"标签2", Control::标签2, "正在处理【林俊杰 - 江南 (Live) & 一千年以后 - 超长的歌曲名称】"},
      {"标签2", Control::标签2, "处理完毕 共有2147483647条记录"},
      {"标签1", Control::标签1, "歌单ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QLabel* label = Find<QLabel>(c.label);
    window->SetCaption(c.control, Gb(c.text));
    const QImage whole = Picture(label);
    // A cut text reaches the label's last column or row.
    EXPECT_FALSE(InkInColumn(whole, whole.width() - 1)) << "cut at the right";
    EXPECT_FALSE(InkInRow(whole, whole.height() - 1)) << "cut at the bottom";
    // A text cut between two characters shows the same without its last one.
    QString shorter = QString::fromUtf8(c.text);
    shorter.chop(1);
    label->setText(shorter);
    EXPECT_NE(Picture(label), whole) << "the last character does not show";
  }
}

TEST_F(WholeTextDisplayTest, EveryRowOfTheListIsAsTallAsItsLine) {
  // The first row, which the list measures, holds Latin letters only.
  const char* const lines[] = {"Queen - Bohemian Rhapsody", "Ólafur Arnalds - Saman", "Édith Piaf - Ça ira",
                               "周杰伦 - 晴天", "邓紫棋 - 光年之外 (Live)"};
  for (const char* line : lines) window->AddListItem(Gb(line), 1);
  auto* list = Find<QListWidget>("列表框1");
  QApplication::processEvents();
  for (int i = 0; i < list->count(); ++i) {
    SCOPED_TRACE(lines[i]);
    QTextLayout layout(list->item(i)->text(), list->font());
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    ASSERT_TRUE(line.isValid());
    EXPECT_GE(list->visualItemRect(list->item(i)).height(), static_cast<int>(std::ceil(line.height())));
  }
}

}  // namespace
}  // namespace velbrook::test
