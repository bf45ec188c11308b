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

// One key of the settings file. Adding a key is one row here: its name, and how a UTF-8 value is
// checked and stored (nullopt when taken, else what is wrong with it).
struct SettingKey {
  const char* name;
  std::optional<std::string> (*apply)(std::string_view value, ProgramSettings& settings);
};

std::optional<std::string> ApplyHost(std::string_view value, Text& field) {
  if (!IsHostSetting(value)) return std::string("is not a host name or address with an optional port");
  field = Text(value);  // ASCII, the same bytes in every code page
  return std::nullopt;
}

std::optional<std::string> ApplyCount(std::string_view value, int least, int most, int& field) {
  int count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || count < least ||
      count > most) {
    return std::string("is not a whole number from ") + std::to_string(least) + std::string(" to ") +
           std::to_string(most);
  }
  field = count;
  return std::nullopt;
}

std::optional<std::string> ApplyResolverHost(std::string_view value, ProgramSettings& settings) {
  std::optional<std::string> wrong = ApplyHost(value, settings.resolverHost);
  if (!wrong) settings.resolver.reset();
  return wrong;
}

std::optional<std::string> ApplyResolver(std::string_view value, ProgramSettings& settings) {
  std::string why;
  std::optional<ResolverTemplate> resolver = ResolverTemplate::FromText(value, &why);
  if (!resolver) return why;
  settings.resolver = std::move(resolver);
  settings.resolverHost.clear();
  return std::nullopt;
}

std::optional<std::string> ApplyBitRate(std::string_view value, int& field) {
  for (const int rate : kBitRates) {
    if (value == std::to_string(rate)) {
      field = rate;
      return std::nullopt;
    }
  }
  std::string rates;
  for (const int rate : kBitRates) {
    rates += (rates.empty()                                 ? ""
              : rate == kBitRates[std::size(kBitRates) - 1] ? " or "
                                                            : ", ") +
             std::to_string(rate);
  }
  return "is not one of " + rates;
}

std::optional<std::string> ApplySwitch(std::string_view value, bool& field) {
  if (value != "true" && value != "false") return std::string("is neither true nor false");
  field = value == "true";
  return std::nullopt;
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
};

// The value as it can be shown in a message: quoted, with control bytes and quotes escaped.
std::string Quoted(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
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

std::string FileError(const std::string& path, const std::string& what) { return path + ": " + what; }

}  // namespace

std::string SettingsFilePath(const EnvironmentReader& getEnvironment) {
  const char* configHome = getEnvironment("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/') return std::string(configHome) + kFileInConfigHome;
  const char* home = getEnvironment("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + kConfigHomeUnderHome + kFileInConfigHome;
}

std::optional<std::string> ApplySetting(std::string_view key, std::string_view value,
                                        ProgramSettings& settings) {
  for (const SettingKey& entry : kKeys) {
    if (key != entry.name) continue;
    ProgramSettings changed = settings;
    if (std::optional<std::string> wrong = entry.apply(value, changed)) return Quoted(value) + " " + *wrong;
    settings = std::move(changed);
    return std::nullopt;
  }
  std::string known;
  for (const SettingKey& entry : kKeys) known += (known.empty() ? "" : ", ") + std::string(entry.name);
  return "is not a setting (the settings are " + known + ")";
}

SettingsFileResult ReadSettingsFile(const std::string& path, const ProgramSettings& defaults) {
  SettingsFileResult result{defaults, {}};
  if (path.empty()) return result;
  const QString filePath = QString::fromUtf8(path);
  const QFileInfo info(filePath);
  if (!info.exists() && !info.isSymLink()) return result;
  // QSettings reads an unreadable file as an empty one, so the file is opened here first.
  QFile file(filePath);
  if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
    result.error = FileError(
        path, std::string("cannot be read") +
                  (info.isDir() ? std::string(": it is a folder") : ": " + file.errorString().toStdString()));
    return result;
  }
  file.close();

  const QSettings settings(filePath, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) {
    result.error = FileError(path, "is not a settings file of lines \"key = value\"");
    return result;
  }
  const QStringList keys = settings.allKeys();
  // One file names one resolver: of two, neither would be the one meant.
  if (keys.contains(QStringLiteral("resolver")) && keys.contains(QStringLiteral("resolver-host"))) {
    result.error = FileError(path, std::string("resolver, resolver-host: ") + kBothResolverKeys);
    return result;
  }
  for (const QString& key : keys) {
    const std::string name = key.toStdString();
    const QVariant value = settings.value(key);
    // An unquoted value with a comma comes back as a list, which no key takes.
    if (value.typeId() != QMetaType::QString) {
      result.error = FileError(path, name + ": holds several values where one belongs");
      return result;
    }
    if (const std::optional<std::string> wrong =
            ApplySetting(name, value.toString().toStdString(), result.settings)) {
      result.error = FileError(path, name + ": " + *wrong);
      return result;
    }
  }
  return result;
}

}  // namespace velbrook
