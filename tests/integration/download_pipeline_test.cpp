// The whole item download over libsoup: the news window on the GLib main loop
// fetches an item from a content server on 127.0.0.1 (port chosen by the
// system) into its data folder.
#include <glib.h>

#include <functional>

#include "platform/core/event_loop.h"
#include "platform/core/text.h"
#include "tests/integration/content_server.h"
#include "tests/support/main_loop.h"
#include "tests/unit/window_fixture.h"

namespace morvane::testing {
namespace {

const std::string kPath = "/vostrim1/actu/data_morvane/";

// Bytes 0..255 repeated, shifted by seed, n of them.
std::shared_ptr<const std::string> bytes(std::size_t n, int seed) {
  auto s = std::make_shared<std::string>(n, '\0');
  for (std::size_t i = 0; i < n; ++i) (*s)[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

class DownloadPipeline : public WindowFixture {
 protected:
  platform::GLibEventLoop glib;
  std::unique_ptr<ContentServer> server;
  std::unique_ptr<RedirectingEngine> engine;

  void serve(ContentServer::Bodies bodies) {
    server = std::make_unique<ContentServer>(std::move(bodies));
    engine = std::make_unique<RedirectingEngine>(server->origin());
    platform::setLoop(&glib);
    platform::setHttpEngine(engine.get());
    start();
    w().label("lang").setText("fr");
  }

  void TearDown() override {
    WindowFixture::TearDown();
    // Let libsoup finish what it still holds before the engine goes.
    runUntil([] { return platform::SoupHttpEngine::pendingRequests() == 0; }, 5000);
    engine.reset();
    server.reset();
  }

  static bool runUntil(const std::function<bool()>& done, guint guardMs = 30000) {
    return test_support::runUntil(done, guardMs);
  }

  // Chooses the item as the title watcher does and waits until the pipeline
  // is idle again.
  bool download(const std::string& key) {
    w().label("url").setText(platform::Replace(contentBase(), "http", "web") + key + "/load.html");
    // Armed together inside one handler, as T2 does, so that they come due together.
    bool chosen = false;
    platform::loop().schedule(0, [this, &chosen] {
      w().timer("Tcharge").setMode(1);
      w().timer("Tstop").setMode(1);
      chosen = true;
    });
    auto idle = [this, &chosen] {
      return chosen && !w().timer("Tcharge").armed() && !w().timer("Turl").armed() && !w().timer("Tok").armed() &&
             !w().socket("mySocket").busy() && !w().socket("index").busy() && !w().socket("charge").busy();
    };
    return runUntil(idle);
  }
  std::string read(const std::string& rel) { return platform::FolderItem::fromPath(dataPath() + "/" + rel)->readAll(); }
  bool has(const std::string& rel) { return platform::FolderItem::fromPath(dataPath() + "/" + rel)->Exists(); }
};

TEST_F(DownloadPipeline, OneItemIsStoredByteForByte) {
  const std::vector<std::pair<std::string, std::size_t>> entries = {
      {"index.htm", 2000}, {"photo.jpg", 300000}, {"empty.txt", 0}, {"style.css", 1}, {"big.bin", 3 * 1024 * 1024}};
  ContentServer::Bodies bodies;
  std::string list;
  int seed = 0;
  for (const auto& [name, size] : entries) {
    bodies[kPath + "news/" + name] = bytes(size, seed++);
    list += contentBase() + "news/" + name + (seed % 2 ? "\r\n" : "\n\n");
  }
  bodies[kPath + "preload_morvane/news_2.txt"] = std::make_shared<const std::string>(list);
  serve(bodies);

  ASSERT_TRUE(download("news_2"));
  EXPECT_EQ(read("news_2.txt"), list);
  EXPECT_EQ(read("document_actu/news_2/index.html"), *bodies[kPath + "news/index.htm"]);
  for (const auto& [name, size] : entries) {
    const std::string got = read("image_actu/news/" + name);
    EXPECT_EQ(got.size(), size) << name;
    EXPECT_TRUE(got == *bodies[kPath + "news/" + name]) << name;
  }
  EXPECT_EQ(read("news_2_ok"), "\n");
  EXPECT_EQ(w().label("titre").Text(), "Chargement réussit !");
  EXPECT_EQ(w().tmp, static_cast<int>(entries.size()));
}

TEST_F(DownloadPipeline, AMissingEntryLeavesTheItemIncomplete) {
  ContentServer::Bodies bodies;
  bodies[kPath + "news/a.jpg"] = bytes(5000, 1);
  bodies[kPath + "news/c.jpg"] = bytes(7000, 3);
  bodies[kPath + "preload_morvane/news.txt"] = std::make_shared<const std::string>(
      contentBase() + "news/a.jpg\n" + contentBase() + "news/b.jpg\n" + contentBase() + "news/c.jpg\n");
  serve(bodies);

  ASSERT_TRUE(download("news"));
  EXPECT_TRUE(has("image_actu/news/a.jpg"));
  EXPECT_FALSE(has("image_actu/news/b.jpg"));  // the server's 404 page is not kept
  EXPECT_TRUE(read("image_actu/news/c.jpg") == *bodies[kPath + "news/c.jpg"]);
  EXPECT_FALSE(has("news_ok"));
  EXPECT_EQ(w().list("L1").ListCount(), 0);
}

TEST_F(DownloadPipeline, AMissingListStartsNothing) {
  serve({});
  ASSERT_TRUE(download("gone"));
  EXPECT_FALSE(has("gone.txt"));
  EXPECT_FALSE(has("document_actu/gone/index.html"));
  EXPECT_FALSE(has("gone_ok"));
}

}  // namespace
}  // namespace morvane::testing
