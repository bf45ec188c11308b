#include "app/whole_text_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace velbrook {
namespace {

// Below this a text becomes hard to read; it is then cut as a plain label cuts it.
constexpr int kNarrowestStretch = 75;
constexpr int kNormalStretch = 100;

// Lays `text` out in lines of `width`, at natural spacing; gives the layout's height.
qreal LayOut(QTextLayout& layout, qreal width) {
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

}  // namespace

WholeTextLabel::WholeTextLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(text, parent), lines_(std::max(1, lines)) {
  setTextFormat(Qt::PlainText);  // an ampersand is an ordinary character
}

QFont WholeTextLabel::FontFor(const QString& text) const {
  const qreal width = QFontMetricsF(font()).horizontalAdvance(text);
  const qreal room = contentsRect().width();
  if (width <= room || width <= 0) return font();
  QFont condensed = font();
  int stretch = std::max(kNarrowestStretch, static_cast<int>(std::floor(kNormalStretch * room / width)));
  // The advance does not scale exactly with the stretch: narrow it until the text fits.
  for (; stretch >= kNarrowestStretch; --stretch) {
    condensed.setStretch(stretch);
    if (QFontMetricsF(condensed).horizontalAdvance(text) <= room) break;
  }
  return condensed;
}

qreal WholeTextLabel::LinePitch(const QString& text) const {
  QTextLayout layout(text, font());
  const qreal natural = LayOut(layout, contentsRect().width());
  const int count = std::max(1, layout.lineCount());
  const qreal naturalPitch = natural / count;
  return std::min(naturalPitch, static_cast<qreal>(contentsRect().height()) / lines_);
}

void WholeTextLabel::paintEvent(QPaintEvent* event) {
  if (!wordWrap()) {
    const QFont shownIn = FontFor(text());
    if (shownIn == font()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    painter.setFont(shownIn);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), option.palette,
                          isEnabled(), text(), foregroundRole());
    return;
  }
  QPainter painter(this);
  PaintLines(painter, text());
}

void WholeTextLabel::PaintLines(QPainter& painter, const QString& text) const {
  QTextLayout layout(text, font());
  const QRectF area = contentsRect();
  (void)LayOut(layout, area.width());
  const qreal pitch = LinePitch(text);
  painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
  const QFontMetricsF metrics(font());
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    // The label's own font is centred in each line's share; the taller fonts that some characters
    // fall back on draw most of their ink inside the same band.
    const qreal baseline = i * pitch + (pitch + metrics.ascent() - metrics.descent()) / 2;
    line.setPosition(QPointF(0, baseline - line.ascent()));
    line.draw(&painter, area.topLeft());
  }
}

}  // namespace velbrook
