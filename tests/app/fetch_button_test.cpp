// 按钮1 runs the fetch with what the identifier box holds, typed as a person types it.
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/command_window_fixture.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using FetchButtonTest = CommandWindowTest;

TEST_F(FetchButtonTest, TheUrlCarriesTheTypedDigitsAsTheyAre) {
  services.playlistSite.Serve("/playlist", test_support::HtmlResponse(PageWithoutSongArray()));
  auto* edit = Find<QLineEdit>("编辑框1");
  edit->setFocus();
  QTest::keyClicks(edit, "9007199254740993");  // beyond 32 bits, and beyond a double's precision
  Click("按钮1");
  Fetch("");
  // A page without a song array also asks the host's playlist interface; only the pages count here.
  EXPECT_EQ(services.PlaylistPagesAsked(),
            (std::vector<std::string>{"/playlist?id=9007199254740993", "/playlist?id="}));
}

}  // namespace
}  // namespace velbrook::test
