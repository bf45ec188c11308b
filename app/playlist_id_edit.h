#pragma once

#include <QLineEdit>

#include <functional>
#include <utility>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace velbrook {

// The edit box for a playlist identifier. Typed characters other than 0-9 and '-' are ignored, while
// control keys and the clipboard work as usual. A pasted or dropped playlist link, or a share text
// with one in it, becomes the playlist's id; a link to something else (an album, a song, ...) leaves
// the box as it was and is refused with a message that says what it names; any other text passes as
// it is. When the box loses the focus, its text is normalised (NormalisedPlaylistId), so a click on a
// button reads the normalised text.
class PlaylistIdEdit : public QLineEdit {
 public:
  // Shows why a pasted or dropped link was refused.
  using RefusalShower = std::function<void(const QString& message)>;

  explicit PlaylistIdEdit(QWidget* parent = nullptr);

  // Replaces the text by its normalised form, when that differs.
  void Normalise();

  void SetRefusalShower(RefusalShower show) { showRefusal_ = std::move(show); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Reads a link in text that an edit other than typing brought in.
  void TakeEdit(const QString& text);

  RefusalShower showRefusal_;
  QString beforeLink_;  // the text before the edit that brought in a link, digits alone
};

}  // namespace velbrook
