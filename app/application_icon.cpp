/*
 * Names the program to the desktop and gives its windows an icon from the program's resources,
 * using Qt's application-wide settings for both.
 */
#include "app/application_icon.h"

#include <QApplication>

namespace velbrook {

QString DesktopId() { return QStringLiteral("app.velbrook.Velbrook"); }

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/velbrook/app.velbrook.Velbrook.svg")); }

void SetDesktopIdentity() {
  QGuiApplication::setDesktopFileName(DesktopId());
  QApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace velbrook
