#include "cli/terminal_text.h"

#include <locale.h>
#include <wchar.h>

#include <cstdio>
#include <memory>
#include <type_traits>

#include "base/code_page.h"
#include "base/utf8_sequence.h"
#include "commands/control_characters.h"

namespace velbrook {
namespace {

constexpr char kEllipsis[] = "…";
constexpr std::size_t kEllipsisColumns = 1;
constexpr char kControlStandIn = '_';
constexpr double kUnitStep = 1024.0;
constexpr char kWidthLocale[] = "C.UTF-8";

// One character of `utf8` from `at`: its code point and its length. A byte that begins no valid
// sequence counts as a character of its own (U+FFFD).
std::pair<char32_t, std::size_t> NextCharacter(std::string_view utf8, std::size_t at) {
  const auto [code, length] = Utf8SequenceAt(utf8, at);
  if (length == 0) return {0xFFFD, 1};
  return {code, length};
}

struct LocaleFreer {
  void operator()(locale_t locale) const { freelocale(locale); }
};
using LocalePtr = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFreer>;

// The columns of characters, from the C library's table for UTF-8, which follows Unicode's East Asian
// widths and emoji: two for wide characters, none for combining marks. The table is read under a
// locale of this thread's own while the object lives, so the process's locale stays as it is.
class CharacterWidths {
 public:
  CharacterWidths() {
    static const LocalePtr utf8(newlocale(LC_CTYPE_MASK, kWidthLocale, static_cast<locale_t>(nullptr)));
    if (utf8) previous_ = uselocale(utf8.get());
  }
  ~CharacterWidths() {
    if (Active()) (void)uselocale(previous_);
  }
  CharacterWidths(const CharacterWidths&) = delete;
  CharacterWidths& operator=(const CharacterWidths&) = delete;

  std::size_t Of(char32_t code) const {
    // Without the table every character takes one column, as on a terminal that knows no wide ones.
    if (!Active()) return 1;
    const int width = wcwidth(static_cast<wchar_t>(code));
    // Controls and unassigned characters (-1) are shown as one, if at all.
    return width < 0 ? 1 : static_cast<std::size_t>(width);
  }

 private:
  // uselocale gives the locale it replaced (LC_GLOBAL_LOCALE for the process's), or none on failure.
  bool Active() const { return previous_ != static_cast<locale_t>(nullptr); }

  locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

std::string PrintableLine(const Text& line) { return ReplaceControls(TextToUtf8(line), kControlStandIn); }

std::size_t DisplayWidth(std::string_view utf8) {
  const CharacterWidths widths;
  std::size_t columns = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto [code, length] = NextCharacter(utf8, at);
    columns += widths.Of(code);
    at += length;
  }
  return columns;
}

std::string FitToWidth(std::string_view utf8, std::size_t columns) {
  if (DisplayWidth(utf8) <= columns) return std::string(utf8);
  if (columns < kEllipsisColumns) return {};
  const CharacterWidths widths;
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto [code, length] = NextCharacter(utf8, at);
    const std::size_t width = widths.Of(code);
    if (used + width > columns - kEllipsisColumns) break;
    used += width;
    at += length;
  }
  return std::string(utf8.substr(0, at)) + kEllipsis;
}

std::string ByteAmount(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < kUnitStep) return std::to_string(bytes) + " B";
  double amount = static_cast<double>(bytes) / kUnitStep;
  std::size_t unit = 0;
  while (amount >= kUnitStep && unit + 1 < std::size(kUnits)) {
    amount /= kUnitStep;
    ++unit;
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f %s", amount, kUnits[unit]);
  return text;
}

std::string Duration(std::uint64_t seconds) {
  char text[32];
  const std::uint64_t hours = seconds / 3600;
  if (hours > 0) {
    (void)std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                        static_cast<unsigned long long>(seconds / 60 % 60),
                        static_cast<unsigned long long>(seconds % 60));
  } else {
    (void)std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                        static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace velbrook
