#include "app/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QStringList>

#include "app/qt_text.h"

namespace velbrook {

QString FolderBrowserStartFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QDir(desktop).exists()) return desktop;
  return QDir::homePath();
}

Text QtDialogs::BrowseForFolder(const Text& title) {
  // Qt's own dialog, not the desktop's, because it always offers a path field to type into.
  const bool lastStillThere = !lastChosen_.isEmpty() && QDir(lastChosen_).exists();
  QFileDialog dialog(nullptr, ToQString(title), lastStillThere ? lastChosen_ : FolderBrowserStartFolder());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  lastChosen_ = chosen.first();
  return ToText(lastChosen_);
}

void QtDialogs::ShowMessage(const Text& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), ToQString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  // The box sizes itself from its layout, so the least width goes in as a spacer across it.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(kMessageBoxMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  (void)box.exec();  // the only button is OK: there is nothing to tell apart
}

}  // namespace velbrook
