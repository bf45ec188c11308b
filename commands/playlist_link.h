#pragma once

#include <string>
#include <string_view>

namespace velbrook {

// What a text given where a playlist id is asked for names.
enum class LinkKind {
  kPlaylist,  // a playlist: its id, or a link to it
  kAlbum,
  kSong,
  kArtist,
  kUser,       // a user's page
  kRadio,      // a radio station
  kProgramme,  // one programme of a radio station
  kVideo,      // a music video or another video
  kShortLink,  // a share service's short link, whose target only its host knows
  kOtherLink,  // an http(s) link that names none of these
  kNoLink,     // neither digits nor a link
};

struct PlaylistLink {
  LinkKind kind = LinkKind::kNoLink;
  std::string id;  // kPlaylist: the playlist id's digits as given
};

// Reads a playlist id out of what a user gives for one (UTF-8): the id's digits (blanks around them
// allowed), a link to the playlist in the service's web, mobile or share form
// ("https://music.163.com/playlist?id=123", ".../#/playlist?id=123&userid=9",
// "https://y.music.163.com/m/playlist?id=123"), any http(s) link whose path ends in "/playlist" with
// an "id" of digits, or a share text with such a link inside it. Whatever host the link names, only
// its id counts. A link to something else says what it names. Ids beyond the signed 64-bit range
// name nothing.
PlaylistLink ReadPlaylistLink(std::string_view text);

// What a kind of link names, for a sentence: "an album", "a song", ...
std::string LinkKindName(LinkKind kind);

// Why a text that names no playlist is refused, in a sentence of the window's language (UTF-8).
std::string RefusedLinkMessage(LinkKind kind);

}  // namespace velbrook
