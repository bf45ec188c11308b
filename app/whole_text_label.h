#pragma once

#include <QLabel>
#include <QString>

namespace velbrook {

// A plain-text label that shows its whole text in its fixed size where the platform's fonts are
// wider or taller than those the window's sizes were drawn for. A one-line text that is too wide is
// drawn condensed just enough to fit; a wrapping text gives each of its lines an equal share of
// the height when the lines' natural height would overflow it, so that the lines the label is
// meant to hold all fit.
class WholeTextLabel : public QLabel {
 public:
  // `lines`: how many lines of a wrapping text the label's height holds.
  WholeTextLabel(const QString& text, int lines, QWidget* parent = nullptr);

  // The font a one-line text is drawn in: the label's font, condensed when the text is too wide.
  QFont FontFor(const QString& text) const;
  // The line spacing of a wrapping text: its natural one, or the height's share per line when
  // that is less.
  qreal LinePitch(const QString& text) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintLines(QPainter& painter, const QString& text) const;

  int lines_;
};

}  // namespace velbrook
