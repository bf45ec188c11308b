// Resolver templates: what a user may write, what each song's request becomes, and what the two
// built-in forms stand for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/program_settings.h"
#include "commands/resolver_template.h"
#include "commands/settings_file.h"

namespace velbrook {
namespace {

TEST(ResolverTemplateTest, EachSongsRequestFillsTheFields) {
  struct Case {
    const char* text;
    const char* request;  // for the song 9007199254740993 at 999 kbit/s
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:3000/song/url?id={id}&br={br}000",
       "http://127.0.0.1:3000/song/url?id=9007199254740993&br=999000"},
      {"HTTPS://api.example.org/meting/?server=netease&type=url&id={id}",
       "https://api.example.org/meting/?server=netease&type=url&id=9007199254740993"},
      {"http://[::1]:8080/{id}/{br}/{id}.mp3", "http://[::1]:8080/9007199254740993/999/9007199254740993.mp3"},
      // A query straight after the host gets the root path that a request line needs.
      {"http://api.example.org?id={id}", "http://api.example.org/?id=9007199254740993"},
      // Beyond ASCII, as UTF-8 percent-encoded.
      {"http://api.example.org/歌曲?id={id}",
       "http://api.example.org/%E6%AD%8C%E6%9B%B2?id=9007199254740993"},
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<ResolverTemplate> resolver = ResolverTemplate::FromText(c.text, &why);
    ASSERT_TRUE(resolver) << c.text << ": " << why;
    EXPECT_EQ(resolver->UrlFor(9007199254740993, 999), c.request);
    EXPECT_FALSE(resolver->IsServiceLink());
  }
}

TEST(ResolverTemplateTest, ATemplateThatNoRequestCanCarryIsRefusedWithItsReason) {
  struct Case {
    const char* text;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"ftp://files.example/{id}.mp3", "is not an http:// or https:// URL"},
      {"api.example.org/?id={id}", "is not an http:// or https:// URL"},
      {"http://api.example.org/?id={id}&key={key}",
       "holds \"{key}\", which is no field (the fields are {id} and {br})"},
      {"http://api.example.org/?id={ID}", "holds \"{ID}\", which is no field (the fields are {id} and {br})"},
      {"http://api.example.org/?id={id", "holds \"{id\", which is no field (the fields are {id} and {br})"},
      {"http://api.example.org/?id=id}", "holds a \"}\" that closes no field"},
      {"http://api.example.org/?id= {id}", "holds a blank or a control character"},
      {"http://api.example.org/?id={id}\t", "holds a blank or a control character"},
      {"http://api.example.org/?id={id}#top", "holds a \"#\", whose part no request sends"},
      {"http://api.example.org/song", "holds no {id}, so every song would get the same address"},
      {"http://user:secret@api.example.org/?id={id}",
       "names no host after http:// (a host name or address, an optional :PORT, nothing else)"},
      {"https:///?id={id}",
       "names no host after https:// (a host name or address, an optional :PORT, nothing else)"},
      {"http://{id}.example.org/",
       "names no host after http:// (a host name or address, an optional :PORT, nothing else)"},
      {"http://api.example.org:99999/?id={id}",
       "names no host after http:// (a host name or address, an optional :PORT, nothing else)"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(ResolverTemplate::FromText(c.text, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// Without a template set, resolver-host stands for the API on that host, and with neither the runs ask
// the service's own song link on the playlist host; the bit rate goes wherever {br} stands.
TEST(ResolverTemplateTest, TheChosenResolverFollowsTheSettings) {
  ProgramSettings settings{"music.example", "", "d"};
  EXPECT_EQ(ChosenResolver(settings).urlTemplate.UrlFor(42, 320),
            "http://music.example/song/media/outer/url?id=42.mp3");
  EXPECT_TRUE(ChosenResolver(settings).urlTemplate.IsServiceLink());

  ASSERT_EQ(ApplySetting("resolver-host", "r.example:81", settings), std::nullopt);
  EXPECT_EQ(ChosenResolver(settings).urlTemplate.UrlFor(42, 320),
            "http://r.example:81/music/api.php?source=netease&types=url&id=42");
  EXPECT_FALSE(ChosenResolver(settings).urlTemplate.IsServiceLink());

  // The later of the two settings wins, as an option wins over the file.
  ASSERT_EQ(ApplySetting("resolver", "https://t.example/u?id={id}&br={br}", settings), std::nullopt);
  ASSERT_EQ(ApplySetting("bitrate", "128", settings), std::nullopt);
  EXPECT_EQ(ChosenResolver(settings).urlTemplate.UrlFor(42, ChosenResolver(settings).bitRate),
            "https://t.example/u?id=42&br=128");
  ASSERT_EQ(ApplySetting("resolver-host", "r.example", settings), std::nullopt);
  EXPECT_EQ(ChosenResolver(settings).urlTemplate.Pattern(),
            "http://r.example/music/api.php?source=netease&types=url&id={id}");

  EXPECT_EQ(ApplySetting("bitrate", "256", settings), "\"256\" is not one of 128, 192, 320 or 999");
  EXPECT_EQ(ApplySetting("resolver", "gopher://x/{id}", settings),
            "\"gopher://x/{id}\" is not an http:// or https:// URL");
  EXPECT_EQ(ChosenResolver(settings).bitRate, 128) << "a refused value changes nothing";
}

}  // namespace
}  // namespace velbrook
