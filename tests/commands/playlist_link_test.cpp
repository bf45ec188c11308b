// Playlist ids out of what users paste: bare ids, the service's links in every form, share texts,
// and the links to other things, which are told for what they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/playlist_link.h"

namespace velbrook {
namespace {

struct LinkCase {
  const char* text;
  LinkKind kind;
  const char* id;  // with kPlaylist
};

TEST(PlaylistLinkTest, EveryFormOfAPlaylistGivesItsId) {
  const std::vector<LinkCase> cases = {
      {"123", LinkKind::kPlaylist, "123"},
      {"  9223372036854775807\n", LinkKind::kPlaylist, "9223372036854775807"},
      {"https://music.163.com/playlist?id=123", LinkKind::kPlaylist, "123"},
      {"http://music.163.com/playlist?id=123&userid=9", LinkKind::kPlaylist, "123"},
      {"https://music.163.com/#/playlist?id=123&userid=9", LinkKind::kPlaylist, "123"},
      {"https://music.163.com/#/my/m/music/playlist?id=123", LinkKind::kPlaylist, "123"},
      {"https://y.music.163.com/m/playlist?id=123&userid=9&creatorId=9", LinkKind::kPlaylist, "123"},
      {"https://music.163.com/m/playlist/?app_version=9.0&id=123", LinkKind::kPlaylist, "123"},
      {"https://music.163.com/#/discover/toplist?id=3778678", LinkKind::kPlaylist, "3778678"},
      {"HTTPS://MUSIC.163.COM/PLAYLIST?id=123", LinkKind::kPlaylist, "123"},
      // Any host: the page is fetched from the playlist host setting anyway.
      {"http://mirror.example:8080/list/playlist?id=9007199254740993", LinkKind::kPlaylist,
       "9007199254740993"},
      {"分享歌单: 我喜欢的音乐 https://y.music.163.com/m/playlist?id=123&userid=9&app_version=9.0.0 "
       "(来自@网易云音乐)",
       LinkKind::kPlaylist, "123"},
      {"分享歌单：晴天\nhttps://music.163.com/playlist?id=456&userid=1（来自@网易云音乐）",
       LinkKind::kPlaylist, "456"},
  };
  for (const LinkCase& c : cases) {
    const PlaylistLink link = ReadPlaylistLink(c.text);
    EXPECT_EQ(link.kind, c.kind) << c.text;
    EXPECT_EQ(link.id, c.id) << c.text;
  }
}

TEST(PlaylistLinkTest, ALinkToSomethingElseSaysWhatItNames) {
  const std::vector<LinkCase> cases = {
      {"https://music.163.com/#/album?id=5", LinkKind::kAlbum, ""},
      {"https://music.163.com/song?id=186016&userid=9", LinkKind::kSong, ""},
      {"https://y.music.163.com/m/song?id=186016", LinkKind::kSong, ""},
      {"https://music.163.com/#/artist?id=6452", LinkKind::kArtist, ""},
      {"https://music.163.com/#/user/home?id=32953014", LinkKind::kUser, ""},
      {"https://music.163.com/#/djradio?id=7", LinkKind::kRadio, ""},
      {"https://music.163.com/#/program?id=8", LinkKind::kProgramme, ""},
      {"https://music.163.com/#/mv?id=5436712", LinkKind::kVideo, ""},
      {"分享单曲: 晴天 https://163cn.tv/zKXfo9 (来自@网易云音乐)", LinkKind::kShortLink, ""},
      {"https://music.163.com/#/playlist?id=12ab", LinkKind::kOtherLink, ""},
      {"https://music.163.com/playlist", LinkKind::kOtherLink, ""},
      {"https://music.163.com/playlist?id=99999999999999999999", LinkKind::kOtherLink, ""},
      {"https://example.org/", LinkKind::kOtherLink, ""},
      {"9223372036854775808", LinkKind::kNoLink, ""},
      {"-5", LinkKind::kNoLink, ""},
      {"12 34", LinkKind::kNoLink, ""},
      {"music.163.com/playlist?id=123", LinkKind::kNoLink, ""},
      {"", LinkKind::kNoLink, ""},
  };
  for (const LinkCase& c : cases) {
    const PlaylistLink link = ReadPlaylistLink(c.text);
    EXPECT_EQ(link.kind, c.kind) << c.text;
    EXPECT_EQ(link.id, c.id) << c.text;
  }
  EXPECT_EQ(LinkKindName(LinkKind::kAlbum), "an album");
  EXPECT_EQ(RefusedLinkMessage(LinkKind::kAlbum), "这是专辑的链接，不是歌单");
}

}  // namespace
}  // namespace velbrook
