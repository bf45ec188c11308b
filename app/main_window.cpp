#include "app/main_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/command_gate.h"
#include "app/dialogs.h"
#include "app/playlist_id_edit.h"
#include "app/qt_text.h"
#include "app/whole_text_label.h"
#include "commands/fetch_song_list.h"
#include "commands/program_state.h"
#include "commands/run_downloads.h"
#include "commands/stop_download.h"
#include "web/while_waiting.h"

namespace velbrook {
namespace {

constexpr int kLargeFontPixels = 16;
constexpr int kSmallFontPixels = 12;
constexpr std::int64_t kNoItemValue = -1;

// The application's family at a character height in pixels, normal weight.
QFont PixelFont(int pixels) {
  QFont font = QApplication::font();
  font.setPixelSize(pixels);
  font.setWeight(QFont::Normal);
  return font;
}

// The font of the controls that keep the platform's interface font. The window's sizes were drawn
// for an interface font of 12 pixels: a larger or taller one is used at 12 pixels instead.
QFont DefaultControlFont() {
  const QFont interface = QApplication::font();
  QFont small = interface;
  small.setPixelSize(kSmallFontPixels);
  if (QFontInfo(interface).pixelSize() > kSmallFontPixels ||
      QFontMetrics(interface).height() > QFontMetrics(small).height()) {
    return small;
  }
  return interface;
}

// The height of one line that mixes accented capitals, descenders and CJK, which the fonts that the
// platform falls back on can make taller than the list font's own line.
int MixedLineHeight(const QFont& font) {
  QTextLayout layout(QStringLiteral(u"ÓÅgy国歌"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return line.isValid() ? static_cast<int>(std::ceil(line.height())) : QFontMetrics(font).height();
}

// Every row of the list is as tall as a line of any script needs. The list measures only its first
// row (its rows are uniform), which may hold no character of the tallest script.
class ListRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), MixedLineHeight(option.font) + kRowPaddingPixels));
    return size;
  }

 private:
  static constexpr int kRowPaddingPixels = 2;
};

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& geometry, const QString& text,
                  int lines) {
  auto* label = new WholeTextLabel(text, lines, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  label->setWordWrap(lines > 1);
  label->setAlignment(lines > 1 ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QRect& geometry, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

MainWindow::MainWindow(ProgramState& state, const ProgramSettings& settings, Dialogs& dialogs,
                       TickSource ticks, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state),
      settings_(settings),
      dialogs_(dialogs),
      ticks_(std::move(ticks)),
      gate_(new CommandGate(this)) {
  setObjectName(QStringLiteral("主窗口"));
  setWindowTitle(QStringLiteral("Velbrook ") + ToQString(settings_.titleDomain));
  setFixedSize(kClientWidth, kClientHeight);
  CreateControls();
  ConnectCommands();
  state_.SetProcessedCount(0);
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
  const QFont defaultFont = DefaultControlFont();
  标签1 = MakeLabel(this, QStringLiteral("标签1"), QRect(16, 16, 56, 24), QStringLiteral("歌单ID"), 1);
  标签1->setFont(PixelFont(kLargeFontPixels));

  编辑框1 = new PlaylistIdEdit(this);
  编辑框1->setObjectName(QStringLiteral("编辑框1"));
  编辑框1->setGeometry(80, 16, 112, 24);
  编辑框1->setFont(PixelFont(kLargeFontPixels));
  编辑框1->SetRefusalShower([this](const QString& message) { 标签2->setText(message); });

  按钮1 = MakeButton(this, QStringLiteral("按钮1"), QRect(200, 16, 120, 24), QStringLiteral("获取歌曲列表"));
  按钮1->setFont(PixelFont(kLargeFontPixels));

  列表框1 = new QListWidget(this);
  列表框1->setObjectName(QStringLiteral("列表框1"));
  列表框1->setGeometry(16, 48, 304, 248);
  列表框1->setSortingEnabled(false);
  列表框1->setSelectionMode(QAbstractItemView::SingleSelection);
  列表框1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  列表框1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  列表框1->setUniformItemSizes(true);  // one font for every line: keeps long lists fast
  列表框1->setItemDelegate(new ListRowDelegate(列表框1));
  列表框1->setFont(defaultFont);

  // The status label holds two lines.
  标签2 = MakeLabel(this, QStringLiteral("标签2"), QRect(16, 304, 216, 32), QStringLiteral("歌曲地址"), 2);
  标签2->setFont(PixelFont(kSmallFontPixels));

  按钮2 = MakeButton(this, QStringLiteral("按钮2"), QRect(232, 304, 88, 24), QStringLiteral("开始下载"));
  按钮3 = MakeButton(this, QStringLiteral("按钮3"), QRect(232, 328, 88, 24), QStringLiteral("停止下载"));
  按钮2->setFont(defaultFont);
  按钮3->setFont(defaultFont);
  标签3 = MakeLabel(this, QStringLiteral("标签3"), QRect(16, 336, 216, 16), QStringLiteral("进度"), 1);
  标签3->setFont(defaultFont);
  status_.label = 标签2;
  progress_.label = 标签3;
}

void MainWindow::ConnectCommands() {
  // Each command runs to its end inside the click handler; the window handles no input meanwhile.
  // The songs' records are read only for what needs them: the tags and the playlist file.
  const bool needRecords = settings_.tags || settings_.m3u;
  QObject::connect(按钮1, &QPushButton::clicked, this, [this, needRecords] {
    RunCommand([this, needRecords] {
      (void)FetchSongList(*this, settings_.playlistHost, needRecords ? &songRecords_ : nullptr);
    });
  });
  QObject::connect(按钮2, &QPushButton::clicked, this, [this, needRecords] {
    RunCommand([this, needRecords] {
      const LyricsSource lyrics{settings_.playlistHost, settings_.lyricsUrl};
      (void)RunDownloads(*this, state_, ChosenResolver(settings_), nullptr,
                         RunExtras{settings_.tags, settings_.m3u, needRecords ? &songRecords_ : nullptr,
                                   settings_.lyrics ? &lyrics : nullptr});
    });
  });
  QObject::connect(按钮3, &QPushButton::clicked, this,
                   [this] { RunCommand([this] { StopDownload(state_); }); });
}

void MainWindow::RunCommand(std::function<void()> command) {
  gate_->Run([this, command = std::move(command)] {
    {
      // A slow page, a slow resolver answer or a stalled download leaves the window as alive as
      // its repaints do.
      const inet::WhileWaiting waiting([this] { OnFrame(ticks_()); });
      command();
    }
    // Captions set last without a repaint show as any caption set outside a command does.
    for (PacedLabel* paced : {&status_, &progress_}) {
      if (!paced->captionHeld) continue;
      paced->label->setText(ToQString(paced->caption));
      paced->captionHeld = false;
    }
  });
}

void MainWindow::showEvent(QShowEvent* event) {
  // Placed before the first show maps the window; a window restored from the task bar stays put.
  if (!event->spontaneous() && !centred_) {
    CentreOnScreen();
    centred_ = true;
  }
  QWidget::showEvent(event);
}

void MainWindow::CentreOnScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  const QRect area = shownOn->geometry();
  // A top-level window's position is that of its frame.
  move(area.x() + (area.width() - kWidthWithFrame) / 2, area.y() + (area.height() - kHeightWithFrame) / 2);
}

QWidget* MainWindow::Widget(Control control) const {
  switch (control) {
    case Control::标签1:
      return 标签1;
    case Control::编辑框1:
      return 编辑框1;
    case Control::按钮1:
      return 按钮1;
    case Control::列表框1:
      return 列表框1;
    case Control::标签2:
      return 标签2;
    case Control::按钮2:
      return 按钮2;
    case Control::按钮3:
      return 按钮3;
    case Control::标签3:
      return 标签3;
  }
  return nullptr;
}

Text MainWindow::EditText() const { return ToText(编辑框1->text()); }

Text MainWindow::Caption(Control control) const {
  if (const PacedLabel* paced = Paced(control); paced != nullptr && paced->captionHeld) return paced->caption;
  const QWidget* widget = Widget(control);
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return ToText(label->text());
  if (const auto* button = qobject_cast<const QPushButton*>(widget)) return ToText(button->text());
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return ToText(edit->text());
  return {};
}

void MainWindow::SetCaption(Control control, const Text& caption) {
  if (PacedLabel* paced = Paced(control)) {
    if (gate_->Running()) {
      // A run sets the progress thousands of times a second; only what is painted needs the label.
      paced->caption.assign(caption);
      paced->captionHeld = true;
      return;
    }
    paced->captionHeld = false;
  }
  QWidget* widget = Widget(control);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(ToQString(caption));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(ToQString(caption));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(ToQString(caption));
  }
}

void MainWindow::RepaintNow(Control control) {
  PacedLabel* paced = Paced(control);
  if (paced == nullptr) {
    if (QWidget* widget = Widget(control)) widget->repaint();
    return;
  }
  // A display server shows a frame at a time: painting faster only makes the run wait for it.
  paced->repaintHeld = true;
  OnFrame(ticks_());
}

MainWindow::PacedLabel* MainWindow::Paced(Control control) {
  if (control == Control::标签2) return &status_;
  if (control == Control::标签3) return &progress_;
  return nullptr;
}

const MainWindow::PacedLabel* MainWindow::Paced(Control control) const {
  if (control == Control::标签2) return &status_;
  if (control == Control::标签3) return &progress_;
  return nullptr;
}

void MainWindow::OnFrame(std::uint32_t now) {
  if (!paintedAt_ || now - *paintedAt_ >= kFrameMs) PaintHeld(now);
  HandleWindowSystemEvents(now);
}

void MainWindow::PaintHeld(std::uint32_t now) {
  QRegion held;
  for (PacedLabel* paced : {&status_, &progress_}) {
    if (paced->captionHeld) {
      paced->label->setText(ToQString(paced->caption));
      paced->captionHeld = false;
    }
    if (paced->repaintHeld) {
      held += paced->label->geometry();
      paced->repaintHeld = false;
    }
  }
  if (held.isEmpty()) return;
  repaint(held);  // one pass and one flush to the display for both labels
  paintedAt_ = now;
}

void MainWindow::HandleWindowSystemEvents(std::uint32_t now) {
  if (!gate_->Running() || (eventsHandledAt_ && now - *eventsHandledAt_ < kFrameMs)) return;
  eventsHandledAt_ = now;
  // Exposures, repaints and the window manager's messages; input stays queued until the command
  // has ended, and timers do not fire inside it. Posted input and deferred deletes are held by the
  // command gate.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

void MainWindow::ClearList() { 列表框1->clear(); }

void MainWindow::AddListItem(const Text& text, std::int64_t value) {
  auto* item = new QListWidgetItem(ToQString(text));
  item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(value));
  列表框1->addItem(item);  // the list takes ownership
}

int MainWindow::ListCount() const { return 列表框1->count(); }

Text MainWindow::ListItemText(int index) const {
  const QListWidgetItem* item = 列表框1->item(index);
  return item != nullptr ? ToText(item->text()) : Text();
}

std::int64_t MainWindow::ListItemValue(int index) const {
  const QListWidgetItem* item = 列表框1->item(index);
  return item != nullptr ? item->data(Qt::UserRole).toLongLong() : kNoItemValue;
}

Text MainWindow::BrowseForFolder(const Text& title) { return dialogs_.BrowseForFolder(title); }

void MainWindow::ShowMessage(const Text& text) {
  PaintHeld(ticks_());  // the run's last state shows beside the box
  dialogs_.ShowMessage(text);
}

}  // namespace velbrook
