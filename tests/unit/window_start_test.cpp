#include "tests/unit/window_fixture.h"

namespace morvane::testing {
namespace {

using WindowStart = WindowFixture;

TEST_F(WindowStart, GeometryOnA1024x768Screen) {
  gen& w = start();
  EXPECT_EQ(w.Width(), 1144);
  EXPECT_EQ(w.Height(), 790);
  EXPECT_EQ(w.Left(), 0);
  EXPECT_EQ(w.Top(), -22);
  EXPECT_EQ(w.webHost("menu").Left(), 1029);
  EXPECT_EQ(w.canvas("fer1").Left(), 994);
  EXPECT_EQ(w.canvas("fer2").Left(), 994);
  EXPECT_EQ(w.canvas("men1").Left(), 932);
  EXPECT_EQ(w.canvas("men2").Left(), 932);
  for (const char* s : {"skip1", "skip2", "skip3"}) EXPECT_EQ(w.canvas(s).Left(), 886) << s;
  EXPECT_EQ(w.label("titre").Width(), 512);
  EXPECT_EQ(w.label("titre").Top(), 2);
  auto& webc = w.webHost("web");
  EXPECT_EQ(webc.Width(), 0);
  EXPECT_EQ(webc.Height(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dataPath() + "/image_actu"));
  EXPECT_TRUE(std::filesystem::is_directory(dataPath() + "/document_actu"));
}

}  // namespace
}  // namespace morvane::testing
