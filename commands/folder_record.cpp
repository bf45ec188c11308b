/*
 * Keeps a folder's record of downloaded songs and writes it to JSON and reads it back.
 * FolderRecord holds the songs in a vector with two indexes, one by id and one by path, and each
 * Put, Unclaim and Remove keeps both in step. Writing turns GB18030 texts to UTF-8 and gives up on
 * the first text that cannot be turned. Reading checks every member and rebuilds the record
 * through Put, so a record read back keeps the same rule that no two songs claim one path.
 */
#include "commands/folder_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "base/code_page.h"
#include "commands/control_characters.h"

namespace velbrook {
namespace {

constexpr char kVersionKey[] = "version";
constexpr char kSongsKey[] = "songs";
constexpr char kIdKey[] = "id";
constexpr char kFileKey[] = "file";
constexpr char kPreviousKey[] = "previous";
constexpr char kPlaylistsKey[] = "playlists";
constexpr char kLineKey[] = "line";
constexpr char kAlbumKey[] = "album";
constexpr char kTrackKey[] = "track";
constexpr char kSeparator = '/';
// The digits of the largest 64-bit number.
constexpr std::size_t kMaxIdDigits = 20;

bool IsDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsPlaylistId(const Text& id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// Control characters are found by replacing them and comparing, so any replaced character makes
// the copy differ.
bool HasControls(const std::string& utf8) { return ReplaceControls(utf8, '_') != utf8; }

std::optional<QString> JsonText(const Text& text) {
  bool ok = false;
  const std::string utf8 = TextToUtf8(text, &ok);
  if (!ok) return std::nullopt;
  return QString::fromStdString(utf8);
}

// The song as a JSON object; nullopt when one of its texts is not GB18030.
std::optional<QJsonObject> SongObject(const RecordedSong& song) {
  QJsonObject object;
  // The id is already ASCII digits, so it is written as it stands and is not converted from
  // GB18030.
  object[kIdKey] = QString::fromStdString(song.id);
  QJsonArray playlists;
  for (const Text& playlist : song.playlists) {
    const std::optional<QString> id = JsonText(playlist);
    if (!id) return std::nullopt;
    playlists.append(*id);
  }
  object[kPlaylistsKey] = playlists;
  const std::pair<const char*, const Text*> texts[] = {{kFileKey, &song.file},
                                                       {kPreviousKey, &song.previous},
                                                       {kLineKey, &song.line},
                                                       {kAlbumKey, &song.album}};
  for (const auto& [key, text] : texts) {
    const std::optional<QString> value = JsonText(*text);
    if (!value) return std::nullopt;
    // An empty previous path is left out, and TextMember with `optional` reads a missing one back
    // as empty text.
    if (key != kPreviousKey || !text->empty()) object[key] = *value;
  }
  object[kTrackKey] = song.track;
  return object;
}

// A string member as GB18030 text; nullopt when it is missing (unless `optional`), no string, or not
// UTF-8 that GB18030 can hold.
std::optional<Text> TextMember(const QJsonObject& object, const char* key, bool optional = false) {
  const QJsonValue value = object.value(key);
  // A present member that is not a string still fails, even when `optional` is set.
  if (value.isUndefined() && optional) return Text();
  if (!value.isString()) return std::nullopt;
  bool ok = false;
  Text text = Utf8ToText(value.toString().toStdString(), &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<std::vector<Text>> Playlists(const QJsonObject& object) {
  const QJsonValue value = object.value(kPlaylistsKey);
  if (!value.isArray()) return std::nullopt;
  std::vector<Text> playlists;
  for (const QJsonValue& item : value.toArray()) {
    if (!item.isString()) return std::nullopt;
    const std::string id = item.toString().toStdString();
    // Only digits and '-' are allowed, and a duplicate id makes the whole song unreadable rather
    // than being dropped.
    if (!IsPlaylistId(id) || std::find(playlists.begin(), playlists.end(), id) != playlists.end()) {
      return std::nullopt;
    }
    playlists.push_back(id);
  }
  return playlists;
}

std::optional<RecordedSong> SongOf(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject object = value.toObject();
  RecordedSong song;
  const std::optional<Text> id = TextMember(object, kIdKey);
  const std::optional<Text> file = TextMember(object, kFileKey);
  const std::optional<Text> previous = TextMember(object, kPreviousKey, true);
  const std::optional<Text> line = TextMember(object, kLineKey);
  const std::optional<Text> album = TextMember(object, kAlbumKey);
  std::optional<std::vector<Text>> playlists = Playlists(object);
  const QJsonValue track = object.value(kTrackKey);
  if (!id || !IsDigits(*id) || id->size() > kMaxIdDigits || !file || !previous || !line || !album ||
      !playlists || !track.isDouble()) {
    return std::nullopt;
  }
  const double number = track.toDouble();
  // The range is checked before the cast, so the cast stays within int; 3.5 casts to 3, which
  // differs from 3.5, so fractions fail.
  if (number < 0 || number > std::numeric_limits<int>::max() || number != static_cast<int>(number)) {
    return std::nullopt;
  }
  // An empty file or previous path is allowed, and means the song holds no path of that kind.
  if ((!file->empty() && !IsPathWithinFolder(*file)) ||
      (!previous->empty() && !IsPathWithinFolder(*previous))) {
    return std::nullopt;
  }
  return RecordedSong{*id, *file, *previous, std::move(*playlists), *line, *album, static_cast<int>(number)};
}

RecordRead Failure(RecordStatus status, std::string error) {
  RecordRead read;
  read.status = status;
  read.error = std::move(error);
  return read;
}

}  // namespace

const RecordedSong* FolderRecord::Find(const std::string& id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : &songs_[found->second];
}

// Takes `path` from whichever other song holds it, clearing that song's field and dropping the
// index entry, so each path maps to one song. The keeper's own entry is left for Put to replace.
void FolderRecord::Unclaim(const Text& path, const std::string& keeperId) {
  if (path.empty()) return;
  const auto found = byPath_.find(path);
  if (found == byPath_.end()) return;
  RecordedSong& other = songs_[found->second];
  if (other.id == keeperId) return;
  if (other.file == path) other.file.clear();
  if (other.previous == path) other.previous.clear();
  byPath_.erase(found);
}

void FolderRecord::Put(const RecordedSong& song) {
  // Both paths are freed from other songs first. For example, if song A holds "x.mp3" and B is put
  // with file "x.mp3", A's file becomes empty and the path maps to B.
  Unclaim(song.file, song.id);
  Unclaim(song.previous, song.id);
  std::size_t at = songs_.size();
  if (const auto found = byId_.find(song.id); found != byId_.end()) {
    at = found->second;
    // The old song's paths are removed from the index before it is overwritten, so paths it no
    // longer holds do not point at it.
    for (const Text* path : {&songs_[at].file, &songs_[at].previous}) {
      if (!path->empty()) byPath_.erase(*path);
    }
    songs_[at] = song;
  } else {
    byId_[song.id] = at;
    songs_.push_back(song);
  }
  for (const Text* path : {&song.file, &song.previous}) {
    if (!path->empty()) byPath_[*path] = at;
  }
}

void FolderRecord::Remove(const std::string& id) {
  if (byId_.find(id) == byId_.end()) return;
  // Erasing shifts the positions of every later song, so both indexes are rebuilt rather than
  // patched.
  std::erase_if(songs_, [&id](const RecordedSong& s) { return s.id == id; });
  Reindex();
}

void FolderRecord::Reindex() {
  byId_.clear();
  byPath_.clear();
  for (std::size_t at = 0; at < songs_.size(); ++at) {
    byId_[songs_[at].id] = at;
    for (const Text* path : {&songs_[at].file, &songs_[at].previous}) {
      if (!path->empty()) byPath_[*path] = at;
    }
  }
}

std::string FolderRecordJson(const FolderRecord& record) {
  QJsonArray songs;
  for (const RecordedSong& song : record.Songs()) {
    const std::optional<QJsonObject> object = SongObject(song);
    // One song whose texts cannot become UTF-8 makes the whole result an empty string, never a
    // record with that song missing.
    if (!object) return {};
    songs.append(*object);
  }
  QJsonObject root;
  root[kVersionKey] = kRecordVersion;
  root[kSongsKey] = songs;
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

RecordRead ParseFolderRecord(const std::string& json) {
  QJsonParseError parseError{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return Failure(RecordStatus::kDamaged, "it is no JSON: " + parseError.errorString().toStdString() +
                                               " at byte " + std::to_string(parseError.offset));
  }
  const QJsonObject root = document.object();
  const QJsonValue version = root.value(kVersionKey);
  if (!document.isObject() || !version.isDouble())
    return Failure(RecordStatus::kDamaged, "it has no version");
  // Any version other than kRecordVersion is reported as unknown rather than damaged, so a newer
  // record is never taken for a broken one.
  if (version.toDouble() != kRecordVersion) {
    return Failure(RecordStatus::kUnknownVersion,
                   "its version " + QString::number(version.toDouble()).toStdString() + " is not " +
                       std::to_string(kRecordVersion) + ", the one this program knows");
  }
  if (!root.value(kSongsKey).isArray()) return Failure(RecordStatus::kDamaged, "it has no list of songs");
  RecordRead read;
  // Collects the paths of all songs read so far. A song whose file equals its own previous path is
  // also rejected, because the second insert fails.
  std::set<Text> paths;
  const QJsonArray songs = root.value(kSongsKey).toArray();
  for (qsizetype i = 0; i < songs.size(); ++i) {
    std::optional<RecordedSong> song = SongOf(songs.at(i));
    const std::string which = "its song " + std::to_string(i + 1);
    if (!song) return Failure(RecordStatus::kDamaged, which + " is not as the record writes songs");
    if (read.record.Find(song->id) != nullptr)
      return Failure(RecordStatus::kDamaged, which + " is recorded twice");
    if ((!song->file.empty() && !paths.insert(song->file).second) ||
        (!song->previous.empty() && !paths.insert(song->previous).second)) {
      return Failure(RecordStatus::kDamaged, which + " names a path of another song");
    }
    // The checks above leave Put with nothing to unclaim, so every song read keeps both its paths.
    read.record.Put(*song);
  }
  return read;
}

bool IsPathWithinFolder(const Text& path) {
  bool ok = false;
  const std::string utf8 = TextToUtf8(path, &ok);
  // Only relative paths made of '/'-separated parts are accepted.
  if (!ok || utf8.empty() || HasControls(utf8)) return false;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = utf8.find(kSeparator, begin);
    const std::string part = utf8.substr(begin, end == std::string::npos ? end : end - begin);
    // An empty part rejects "/a", "a//b" and "a/", and "." or ".." parts could lead outside the
    // folder.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    begin = end + 1;
  }
}

}  // namespace velbrook
