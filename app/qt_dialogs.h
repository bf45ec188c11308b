#pragma once

#include <QString>

#include "app/dialogs.h"

namespace velbrook {

// The dialogs that the program shows to its user, built from Qt's own widgets.
class QtDialogs : public Dialogs {
 public:
  // Opens at the folder chosen last through this object, while it exists; at first, and after a
  // chosen folder has gone, where FolderBrowserStartFolder says.
  Text BrowseForFolder(const Text& title) override;
  void ShowMessage(const Text& text) override;

  // The narrowest the message box's content gets: a window manager shows a dialog's title only when
  // the title bar has room for it beside the bar's buttons, and a box sized to "下载完成！" alone has not.
  static constexpr int kMessageBoxMinimumWidth = 240;

 private:
  QString lastChosen_;
};

// Where the folder browser starts: the desktop folder, or the home folder when there is none.
QString FolderBrowserStartFolder();

}  // namespace velbrook
