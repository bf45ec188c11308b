#include "app/playlist_id_edit.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "app/playlist_id_text.h"
#include "app/qt_text.h"
#include "commands/playlist_link.h"

namespace velbrook {
namespace {

bool IsAcceptedCharacter(QChar c) { return (c >= u'0' && c <= u'9') || c == u'-'; }

// Whether the text holds a printable character that the box does not take. Control characters
// (those that Ctrl+C, Ctrl+V and the like carry) pass.
bool HoldsRejectedCharacter(const QString& text) {
  for (QChar c : text) {
    if (c.isPrint() && !IsAcceptedCharacter(c)) return true;
  }
  return false;
}

QString AcceptedCharactersOf(const QString& text) {
  QString kept;
  for (QChar c : text) {
    if (IsAcceptedCharacter(c)) kept += c;
  }
  return kept;
}

}  // namespace

PlaylistIdEdit::PlaylistIdEdit(QWidget* parent) : QLineEdit(parent) {
  setInputMethodHints(Qt::ImhPreferNumbers);
  // Typing, pasting, dropping and the context menu's paste all end here; only the last three can
  // bring in what typing cannot.
  QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!HoldsRejectedCharacter(text)) beforeLink_ = text;
  });
  QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { TakeEdit(text); });
}

void PlaylistIdEdit::TakeEdit(const QString& text) {
  if (!HoldsRejectedCharacter(text)) return;
  const PlaylistLink link = ReadPlaylistLink(text.toStdString());
  if (link.kind == LinkKind::kPlaylist) {
    setText(QString::fromStdString(link.id));
  } else if (link.kind != LinkKind::kNoLink) {
    setText(beforeLink_);
    if (showRefusal_) showRefusal_(QString::fromStdString(RefusedLinkMessage(link.kind)));
  }
}

void PlaylistIdEdit::Normalise() {
  const QString normalised = ToQString(NormalisedPlaylistId(ToText(text())));
  if (normalised != text()) setText(normalised);
}

void PlaylistIdEdit::keyPressEvent(QKeyEvent* event) {
  // With Ctrl or Meta held the key is a shortcut, never typed text.
  const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (!shortcut && HoldsRejectedCharacter(event->text())) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void PlaylistIdEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Characters composed with an input method are typed too.
  if (!HoldsRejectedCharacter(event->commitString())) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(AcceptedCharactersOf(event->commitString()), event->replacementStart(),
                           event->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
  event->setAccepted(filtered.isAccepted());
}

void PlaylistIdEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A context menu takes the focus only for a moment, to paste for instance: the box is still being
  // edited.
  if (event->reason() != Qt::PopupFocusReason) Normalise();
}

}  // namespace velbrook
