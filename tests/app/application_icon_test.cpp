// The window's icon: the SVG carried inside the program, drawn by Qt's SVG icon engine. Without the
// engine or the resource the icon is empty and desktops show a generic one.
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "app/application_icon.h"

namespace velbrook::test {
namespace {

TEST(ApplicationIconTest, TheWindowIconDrawsTheNoteAndTheArrowAtEverySize) {
  SetDesktopIdentity();
  EXPECT_EQ(QGuiApplication::desktopFileName(), DesktopId());
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull()) << "no SVG icon engine, or no icon resource";
  for (const int size : {16, 32, 64}) {
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(size, size)) << size;
    int opaque = 0, white = 0, yellow = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const QColor colour = image.pixelColor(x, y);
        if (colour.alpha() < 250) continue;
        ++opaque;
        if (colour.red() > 230 && colour.green() > 230 && colour.blue() > 230) ++white;
        if (colour.red() - colour.blue() > 100) ++yellow;
      }
    }
    // The rounded square fills most of the icon; the note and the arrow stand out on it.
    EXPECT_GT(opaque, size * size * 6 / 10) << size;
    EXPECT_GT(white, size * size / 20) << size << ": " << white;
    EXPECT_GT(yellow, size * size / 40) << size << ": " << yellow;
  }
}

}  // namespace
}  // namespace velbrook::test
