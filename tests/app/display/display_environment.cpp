// Starts an X server with a window manager before the first test and the QApplication on it; both
// go after the last test.
#include <QApplication>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "tests/app/display/display_environment.h"

namespace velbrook::test {
namespace {

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<DisplayServer>();
    ASSERT_TRUE(server_->Started()) << "Xvfb or openbox did not start";
    qputenv("QT_QPA_PLATFORM", "xcb");
    application_ = std::make_unique<QApplication>(argc_, argv_);
    SharedDisplay() = server_->Display();
  }
  void TearDown() override {
    application_.reset();
    server_.reset();
  }

 private:
  int argc_ = 1;
  char programName_[14] = "display_tests";
  char* argv_[2] = {programName_, nullptr};
  std::unique_ptr<DisplayServer> server_;
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

std::string& SharedDisplay() {
  static std::string display;
  return display;
}

}  // namespace velbrook::test
