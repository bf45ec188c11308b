#pragma once

#include <QIcon>
#include <QString>

namespace velbrook {

// The name under which the desktop knows the program: its desktop entry, its icon in the icon
// theme and its metainfo all carry it, and on Wayland it is the window's application id.
QString DesktopId();

// The program's icon, the same SVG that is installed in the icon theme, carried inside the program
// so that the window shows it also when the program runs from its build folder.
QIcon ApplicationIcon();

// Names the desktop entry and sets the window icon. Needs a QApplication; called before any window is
// shown, since a Wayland window takes its application id when it is first shown.
void SetDesktopIdentity();

}  // namespace velbrook
