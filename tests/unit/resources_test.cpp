// The resource accessors: what each reads from the resource fork and when it
// reads again.
#include "tests/support/window_fixture.h"

namespace morvane::testing {
namespace {

using Resources = WindowFixture;

TEST_F(Resources, MovieIsReadOnceEvenWhenEmpty) {
  // The first read of TEXT 168 returns "" and that result is kept, so a resource added later is
  // never seen and only one read is made.
  EXPECT_EQ(morvane::resources::TextFile1(), "");
  resources.texts[{"TEXT", 168}] = "late";
  EXPECT_EQ(morvane::resources::TextFile1(), "") << "an empty result is kept";
  EXPECT_EQ(resources.reads["TEXT/168"], 1);
}

TEST_F(Resources, MovieBytesAreKeptAsRead) {
  // A NUL and high bytes come back unchanged, and the second call makes no new read.
  const std::string bytes("FWS\0\x01\xff", 6);
  resources.texts[{"TEXT", 168}] = bytes;
  EXPECT_EQ(morvane::resources::TextFile1(), bytes);
  EXPECT_EQ(morvane::resources::TextFile1(), bytes);
  EXPECT_EQ(resources.reads["TEXT/168"], 1);
}

TEST_F(Resources, PicturesAreReadAgainWhileMissingAndOnceLoaded) {
  using Accessor = std::shared_ptr<platform::Picture> (*)();
  // Each picture accessor is listed with its PICT id, from 168 for sk1 to 174 for off.
  const std::vector<std::pair<int, Accessor>> table = {
      {168, morvane::resources::sk1},   {169, morvane::resources::sk2},   {170, morvane::resources::sk3},
      {171, morvane::resources::chan1}, {172, morvane::resources::chan2}, {173, morvane::resources::on},
      {174, morvane::resources::off}};
  for (const auto& [id, get] : table) {
    SCOPED_TRACE(id);
    const std::string key = "PICT/" + std::to_string(id);
    EXPECT_EQ(get(), nullptr);
    EXPECT_EQ(get(), nullptr);
    // While the picture is missing, each call reads again. Once found it is kept, so after erasing
    // it the accessor still returns it, and the count stops at 3.
    EXPECT_EQ(resources.reads[key], 2) << "a missing picture is asked for again";
    auto pic = platform::Picture::create(10, 10);
    resources.pictures[id] = pic;
    EXPECT_EQ(get(), pic);
    resources.pictures.erase(id);
    EXPECT_EQ(get(), pic) << "a loaded picture is kept";
    EXPECT_EQ(resources.reads[key], 3);
  }
}

TEST_F(Resources, CursorIsReadAgainWhileMissingAndOnceLoaded) {
  EXPECT_EQ(morvane::resources::inv(), nullptr);
  EXPECT_EQ(morvane::resources::inv(), nullptr);
  // The cursor behaves the same way: two reads while missing, then one more that is kept.
  EXPECT_EQ(resources.reads["CURS/168"], 2);
  auto cursor = std::make_shared<platform::MouseCursor>("invisible");
  resources.cursors[168] = cursor;
  EXPECT_EQ(morvane::resources::inv(), cursor);
  EXPECT_EQ(morvane::resources::inv(), cursor);
  EXPECT_EQ(resources.reads["CURS/168"], 3);
}

TEST_F(Resources, NoResourceForkOrNoApplicationRaisesTheNilObjectException) {
  platform::setResourceFork(nullptr);
  EXPECT_THROW(morvane::resources::TextFile1(), platform::NilObjectException);
  EXPECT_THROW(morvane::resources::sk1(), platform::NilObjectException);
  EXPECT_THROW(morvane::resources::inv(), platform::NilObjectException);
  platform::setResourceFork(&resources);
  // After the fork is restored, TextFile1 reads again, so a read that threw left no kept value.
  EXPECT_EQ(morvane::resources::TextFile1(), "") << "a failed read does not count as loaded";
  app.reset();
  // Once the application object is reset, App() throws, and inv fails the same way because it
  // reaches the cursor through App().
  EXPECT_THROW(implicit::App(), platform::NilObjectException);
  EXPECT_THROW(morvane::resources::inv(), platform::NilObjectException) << "inv goes through the application object";
}

TEST_F(Resources, ApplicationAccessorGivesTheOneApplicationObject) { EXPECT_EQ(&implicit::App(), app.get()); }

}  // namespace
}  // namespace morvane::testing
