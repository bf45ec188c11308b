/*
 * Reads the program's settings from an INI-format file through QSettings and checks each key
 * against the kKeys table. Each value goes through its key's apply function on a copy of the
 * settings, and the copy is stored back only when the value is taken. The first problem ends
 * reading, and ReadSettingsFile turns it into a single "path: …" message. ApplySetting gives the
 * same value message for one key and value. The file also builds the settings path from
 * XDG_CONFIG_HOME or HOME, and quotes values for messages.
 */
#include "commands/settings_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <charconv>
#include <cstdio>
#include <string>

#include "commands/host_setting.h"

namespace velbrook {
namespace {

constexpr char kFileInConfigHome[] = "/velbrook/velbrook.conf";
constexpr char kConfigHomeUnderHome[] = "/.config";
constexpr char kBitRateField[] = "{br}";

using Problem = SettingsProblem;
using ProblemKind = SettingsProblem::Kind;

// Only the kind is set; key, value, bounds and reason keep their defaults until the caller fills
// them.
Problem ProblemOf(ProblemKind kind) {
  Problem problem;
  problem.kind = kind;
  return problem;
}

// One key of the settings file. Adding a key is one row here: its name, and how a UTF-8 value is
// checked and stored (kNone when taken, else what is wrong with it).
struct SettingKey {
  const char* name;
  // Writes only the fields of its own key, and gives kNone when it takes the value.
  Problem (*apply)(std::string_view value, ProgramSettings& settings);
};

Problem ApplyHost(std::string_view value, Text& field) {
  if (!IsHostSetting(value)) return ProblemOf(ProblemKind::kNotHost);
  field = Text(value);  // ASCII, the same bytes in every code page
  return {};
}

Problem ApplyCount(std::string_view value, int least, int most, int& field) {
  int count = 0;
  // The value must be a decimal number and nothing else: "" fails the empty test, "12x" and " 3"
  // fail the end test, and "-1" parses but falls below a least of 0 or 1.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || count < least ||
      count > most) {
    // The bounds go along so that the message can name the range.
    Problem problem = ProblemOf(ProblemKind::kNotCount);
    problem.least = least;
    problem.most = most;
    return problem;
  }
  field = count;
  return {};
}

Problem ApplyResolverHost(std::string_view value, ProgramSettings& settings) {
  Problem problem = ApplyHost(value, settings.resolverHost);
  // A resolver host and a resolver template exclude each other: taking either clears the other, so
  // of two ApplySetting calls the later one wins.
  if (problem.kind == ProblemKind::kNone) settings.resolver.reset();
  return problem;
}

Problem ApplyResolver(std::string_view value, ProgramSettings& settings) {
  std::string why;
  std::optional<ResolverTemplate> resolver = ResolverTemplate::FromText(value, &why);
  if (!resolver) {
    Problem problem = ProblemOf(ProblemKind::kNotResolver);
    problem.reason = std::move(why);
    return problem;
  }
  settings.resolver = std::move(resolver);
  settings.resolverHost.clear();
  return {};
}

Problem ApplyOutput(std::string_view value, ProgramSettings& settings) {
  ParsedNameTemplate parsed = ParseNameTemplate(std::string(value));
  if (!parsed.nameTemplate) {
    Problem problem = ProblemOf(ProblemKind::kNotTemplate);
    problem.reason = std::move(parsed.error);
    return problem;
  }
  settings.output = std::move(parsed.nameTemplate);
  return {};
}

// One key for both: a switch, or the address that turns lyrics on and says where they come from.
// A URL can never read "true" or "false", and two keys could contradict each other.
Problem ApplyLyrics(std::string_view value, ProgramSettings& settings) {
  // Only the exact lowercase words are switches; "True" goes on to be parsed as an address.
  if (value == "true" || value == "false") {
    settings.lyrics = value == "true";
    settings.lyricsUrl.clear();
    return {};
  }
  std::string why;
  const std::optional<ResolverTemplate> address = ResolverTemplate::FromText(value, &why);
  // An address that parses but contains {br} is still rejected, with its own reason; when parsing
  // fails, `why` is the parser's reason.
  if (address && address->Pattern().find(kBitRateField) != std::string::npos)
    why = "holds {br}, which a lyrics address has no use for";
  if (!address || !why.empty()) {
    Problem problem = ProblemOf(ProblemKind::kNotLyrics);
    problem.reason = std::move(why);
    return problem;
  }
  settings.lyrics = true;
  settings.lyricsUrl = address->Pattern();  // ASCII, the same bytes in every code page
  return {};
}

Problem ApplyBitRate(std::string_view value, int& field) {
  // Only the exact decimal text of one of kBitRates is taken, so "0128" or "128 " is rejected.
  for (const int rate : kBitRates) {
    if (value == std::to_string(rate)) {
      field = rate;
      return {};
    }
  }
  return ProblemOf(ProblemKind::kNotBitRate);
}

Problem ApplySwitch(std::string_view value, bool& field) {
  if (value != "true" && value != "false") return ProblemOf(ProblemKind::kNotSwitch);
  field = value == "true";
  return {};
}

constexpr SettingKey kKeys[] = {
    {"playlist-host", [](std::string_view value,
                         ProgramSettings& settings) { return ApplyHost(value, settings.playlistHost); }},
    {"resolver", ApplyResolver},
    {"resolver-host", ApplyResolverHost},
    {"bitrate",
     [](std::string_view value, ProgramSettings& settings) { return ApplyBitRate(value, settings.bitRate); }},
    {"jobs", [](std::string_view value,
                ProgramSettings& settings) { return ApplyCount(value, 1, kMostJobs, settings.jobs); }},
    {"retries",
     [](std::string_view value, ProgramSettings& settings) {
       return ApplyCount(value, 0, kMostRetries, settings.retries);
     }},
    {"tags",
     [](std::string_view value, ProgramSettings& settings) { return ApplySwitch(value, settings.tags); }},
    {"m3u",
     [](std::string_view value, ProgramSettings& settings) { return ApplySwitch(value, settings.m3u); }},
    {"output", ApplyOutput},
    {"lyrics", ApplyLyrics},
};

}  // namespace

std::string QuotedSettingValue(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, DEL, the quote and the backslash become \xHH in uppercase hex, so a"b gives
    // "a\x22b". Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable. Eight bytes hold
    // the four characters and the terminating NUL.
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
      char escaped[8];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

namespace {

// Checks `value` for `key` and, when it is taken, stores it.
Problem CheckSetting(std::string_view key, std::string_view value, ProgramSettings& settings) {
  for (const SettingKey& entry : kKeys) {
    if (key != entry.name) continue;
    // The copy keeps `settings` unchanged when the value is rejected.
    ProgramSettings changed = settings;
    Problem problem = entry.apply(value, changed);
    // The key is set on success too, though only a problem uses it.
    problem.key = std::string(key);
    if (problem.kind != ProblemKind::kNone) {
      problem.value = std::string(value);
      return problem;
    }
    settings = std::move(changed);
    return problem;
  }
  Problem unknown = ProblemOf(ProblemKind::kUnknownKey);
  unknown.key = std::string(key);
  return unknown;
}

// "128, 192, 320 or 999".
std::string BitRateList() {
  std::string rates;
  for (std::size_t i = 0; i < std::size(kBitRates); ++i) {
    // Nothing comes before the first rate, ", " before each middle one and " or " before the last;
    // a single rate would stand alone.
    if (i > 0) rates += i + 1 == std::size(kBitRates) ? " or " : ", ";
    rates += std::to_string(kBitRates[i]);
  }
  return rates;
}

// What is wrong with a key or its value, in the command line's words.
std::string ValueError(const Problem& problem) {
  switch (problem.kind) {
    case ProblemKind::kNotHost:
      return QuotedSettingValue(problem.value) + " is not a host name or address with an optional port";
    case ProblemKind::kNotCount:
      return QuotedSettingValue(problem.value) + " is not a whole number from " +
             std::to_string(problem.least) + " to " + std::to_string(problem.most);
    case ProblemKind::kNotSwitch:
      return QuotedSettingValue(problem.value) + " is neither true nor false";
    case ProblemKind::kNotResolver:
      return QuotedSettingValue(problem.value) + " " + problem.reason;
    case ProblemKind::kNotBitRate:
      return QuotedSettingValue(problem.value) + " is not one of " + BitRateList();
    case ProblemKind::kNotTemplate:
      return QuotedSettingValue(problem.value) + " is no name template: " + problem.reason;
    case ProblemKind::kNotLyrics:
      return QuotedSettingValue(problem.value) + " is neither true, false nor a lyrics address: it " +
             problem.reason;
    case ProblemKind::kBothResolvers:
      return kBothResolverKeys;
    case ProblemKind::kUnknownKey:
      return "is not a setting (the settings are " + KnownSettingNames(", ") + ")";
    case ProblemKind::kSeveralValues:
      return "holds several values where one belongs";
    // The kinds about the file itself have no value message here; ReadSettingsFile words them.
    default:
      return {};
  }
}

std::string FileError(const std::string& path, const std::string& what) { return path + ": " + what; }

}  // namespace

std::string SettingsFilePath(const EnvironmentReader& getEnvironment) {
  const char* configHome = getEnvironment("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is an absolute path. When it is relative or empty,
  // HOME/.config is used; the result is empty when HOME is unset or empty.
  if (configHome != nullptr && configHome[0] == '/') return std::string(configHome) + kFileInConfigHome;
  const char* home = getEnvironment("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + kConfigHomeUnderHome + kFileInConfigHome;
}

std::string KnownSettingNames(std::string_view separator) {
  std::string names;
  for (const SettingKey& entry : kKeys) {
    if (!names.empty()) names += separator;
    names += entry.name;
  }
  return names;
}

std::optional<std::string> ApplySetting(std::string_view key, std::string_view value,
                                        ProgramSettings& settings) {
  const Problem problem = CheckSetting(key, value, settings);
  if (problem.kind == ProblemKind::kNone) return std::nullopt;
  return ValueError(problem);
}

SettingsFileResult ReadSettingsFile(const std::string& path, const ProgramSettings& defaults) {
  SettingsFileResult result{defaults, {}, {}};
  // An empty path, as SettingsFilePath gives without HOME, yields the defaults with no error.
  if (path.empty()) return result;
  const auto fail = [&result, &path](Problem problem) {
    switch (problem.kind) {
      case ProblemKind::kFolder:
        result.error = FileError(path, "cannot be read: it is a folder");
        break;
      case ProblemKind::kUnreadable:
        result.error = FileError(path, "cannot be read: " + problem.reason);
        break;
      case ProblemKind::kNotIni:
        result.error = FileError(path, "is not a settings file of lines \"key = value\"");
        break;
      default:
        result.error = FileError(path, problem.key + ": " + ValueError(problem));
        break;
    }
    result.problem = std::move(problem);
    return result;
  };
  const QString filePath = QString::fromUtf8(path);
  const QFileInfo info(filePath);
  // A missing file is no error, but a dangling symbolic link exists as a link and goes on to fail
  // at the open below as unreadable.
  if (!info.exists() && !info.isSymLink()) return result;
  // QSettings reads an unreadable file as an empty one, so the file is opened here first.
  QFile file(filePath);
  // A folder is reported before the open is tried.
  if (info.isDir()) return fail(ProblemOf(ProblemKind::kFolder));
  if (!file.open(QIODevice::ReadOnly)) {
    Problem unreadable = ProblemOf(ProblemKind::kUnreadable);
    unreadable.reason = file.errorString().toStdString();
    return fail(unreadable);
  }
  file.close();

  const QSettings settings(filePath, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return fail(ProblemOf(ProblemKind::kNotIni));
  const QStringList keys = settings.allKeys();
  // One file names one resolver: of two, neither would be the one meant.
  if (keys.contains(QStringLiteral("resolver")) && keys.contains(QStringLiteral("resolver-host"))) {
    Problem both = ProblemOf(ProblemKind::kBothResolvers);
    both.key = "resolver, resolver-host";
    return fail(both);
  }
  // Keys come in allKeys order and the first bad one stops the reading. Keys inside an INI section
  // come back as "section/key" and match no row of kKeys.
  for (const QString& key : keys) {
    const std::string name = key.toStdString();
    const QVariant value = settings.value(key);
    // An unquoted value with a comma comes back as a list, which no key takes.
    if (value.typeId() != QMetaType::QString) {
      Problem several = ProblemOf(ProblemKind::kSeveralValues);
      several.key = name;
      return fail(several);
    }
    // Settings are applied to result.settings one key at a time, so after a failure the result
    // keeps the keys taken before the bad one.
    Problem problem = CheckSetting(name, value.toString().toStdString(), result.settings);
    if (problem.kind != ProblemKind::kNone) return fail(std::move(problem));
  }
  return result;
}

}  // namespace velbrook
