// Start-up: the application object's Open in either order with the window's
// Open, the data folder's wipe and recreation (never through a link), its
// removal at quit, and a main view that cannot be made.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/file_types.h"
#include "platform/core/file_type.h"
#include "tests/support/window_fixture.h"
#include "webview/delegates.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first, so a path several levels deep works. The stream is a
// temporary, so the file is closed and complete when the function returns.
void writeFile(const fs::path& p, const std::string& content = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << content;
}

// False for a missing path or a plain file, because is_directory is checked before is_empty.
bool emptyFolder(const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }

// Start-up tests share this fixture: paths for links that point out of the data folder, and one
// check of the state that both orders of Open must reach.
class AppStart : public WindowFixture {
 protected:
  // A folder outside the data folder that links point at.
  fs::path outside() { return fs::path(tmpdir) / "outside"; }
  // The tests use this path both before start-up, when the folder may not exist yet, and after it.
  fs::path dataDir() { return fs::path(dataPath()); }

  // The data folder must hold exactly two entries, both empty folders: the directory_iterator
  // distance of 2 leaves room for nothing besides image_actu and document_actu.
  void expectStartedState(gen& w) {
    EXPECT_EQ(w.Top(), -22);
    EXPECT_EQ(w.Left(), 0);
    EXPECT_EQ(w.Width(), 1144);
    EXPECT_EQ(w.Height(), 790);
    auto& webc = w.webHost("web");
    EXPECT_EQ(webc.Left(), 0);
    EXPECT_EQ(webc.Top(), 0);
    EXPECT_EQ(webc.Width(), 0);
    EXPECT_EQ(webc.Height(), 0);
    EXPECT_TRUE(emptyFolder(dataDir() / "image_actu"));
    EXPECT_TRUE(emptyFolder(dataDir() / "document_actu"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dataDir()), fs::directory_iterator()), 2);
    EXPECT_TRUE(platform::DebugMessageEnabled());
    // Each opening of the window makes two views, the main one at index 0 and the menu at index 1.
    // Two views therefore mean one opening, and the assertion stops the check before w1 and w2 are
    // compared.
    ASSERT_EQ(web.views.size(), 2u) << "the window opened exactly once";
    EXPECT_EQ(w.webHost("web").WebView(), w.w1);
    EXPECT_EQ(w.webHost("menu").WebView(), w.w2);
    EXPECT_EQ(platform::Window::all().size(), 1u);
  }

  // Turns the trace off before the base teardown resets the window and the application.
  void TearDown() override {
    platform::DebugMessageEnable(false);
    WindowFixture::TearDown();
  }
};

// With no window yet, the application's Open must create it through the accessor. hasGen is
// checked before and after the call.
TEST_F(AppStart, ApplicationOpenBeforeTheWindowCreatesItThroughTheAccessor) {
  ASSERT_FALSE(implicit::hasGen());
  app->Open();
  ASSERT_TRUE(implicit::hasGen());
  expectStartedState(implicit::gen());
}

// Here the window comes first: its own Open leaves Top at 0 and web at its layout width. The
// application's Open must then move and resize it to the same state as in the other order.
TEST_F(AppStart, ApplicationOpenAfterTheWindowEndsInTheSameState) {
  gen& w = implicit::gen();
  EXPECT_EQ(w.Top(), 0);
  EXPECT_EQ(w.webHost("web").Width(), 367) << "the window's Open keeps the layout size of web";
  app->Open();
  expectStartedState(w);
}

// When quit is requested before the loop, run returns 0 at once. Close must still remove the data
// folder, and the window's Close clears wpd1->w1.
TEST_F(AppStart, RunRaisesOpenThenClosesWindowThenApplication) {
  gen& w = implicit::gen();
  clock.advance(0);
  platform::Quit(0);  // requested before the loop: run returns at once
  // The application's Open is skipped once quit has been requested; Close
  // still removes whatever an earlier run left.
  writeFile(dataDir() / "left.txt");
  EXPECT_EQ(app->run(), 0);
  EXPECT_FALSE(fs::exists(dataDir()));
  EXPECT_EQ(w.wpd1->w1, nullptr) << "the window's Close ran";
}

// The end of run() and a process that must end at once (its display gone)
// both close through shutDown: the windows and the application close once.
TEST_F(AppStart, ShutDownClosesOnce) {
  // The first shutDown closes everything. The test then puts the link back and writes a file, so
  // that a second Close of either kind would show: the link would go null again, or later.txt
  // would be removed.
  gen& w = start();
  app->shutDown();
  EXPECT_FALSE(fs::exists(dataDir()));
  EXPECT_EQ(w.wpd1->w1, nullptr) << "the window's Close ran";
  w.wpd1->w1 = &w;
  writeFile(dataDir() / "later.txt");
  platform::Quit(0);
  EXPECT_EQ(app->run(), 0);
  app->shutDown();
  EXPECT_TRUE(fs::exists(dataDir() / "later.txt")) << "the application's Close ran once";
  EXPECT_EQ(w.wpd1->w1, &w) << "the window's Close ran once";
}

// Only the two sub-folders are expected. The temporary folder sits directly under the test's
// TMPDIR and is open to its owner alone (permission bits 0700).
TEST_F(AppStart, LaunchWithoutDataFolderCreatesTheThreeFolders) {
  ASSERT_FALSE(fs::exists(dataDir()));
  start();
  EXPECT_TRUE(emptyFolder(dataDir() / "image_actu"));
  EXPECT_TRUE(emptyFolder(dataDir() / "document_actu"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir()), fs::directory_iterator()), 2);
  // The data folder lives in the private temporary folder.
  const fs::path tmp = fs::path(platform::TemporaryFolder()->path());
  EXPECT_EQ(dataDir(), tmp / "data_morvane");
  EXPECT_EQ(tmp.parent_path(), fs::path(tmpdir));
  EXPECT_EQ(fs::status(tmp).permissions() & fs::perms::all, fs::perms::owner_all);
  // The usual private folder is usable here, so no fallback folder is made.
  EXPECT_EQ(platform::FallbackTemporaryFolder(), nullptr);
}

// When the usual private folder cannot be used, the run's own fresh folder
// goes at quit too, and what sat at the usual name is left alone.
TEST_F(AppStart, AFallbackTemporaryFolderGoesAtQuit) {
  // The usual folder's name is morvane- followed by the effective user id. Here the test makes it
  // with mode 0755, readable by others, and expects start-up to choose another folder. The file in
  // it belongs to someone else and must survive.
  const fs::path usual = fs::path(tmpdir) / ("morvane-" + std::to_string(geteuid()));
  writeFile(usual / "theirs.txt", "theirs");
  fs::permissions(usual, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  start();
  const fs::path own = fs::path(platform::TemporaryFolder()->path());
  ASSERT_NE(own, usual);
  ASSERT_TRUE(platform::FallbackTemporaryFolder());
  EXPECT_EQ(platform::FallbackTemporaryFolder()->path(), own.string());
  EXPECT_EQ(dataDir(), own / "data_morvane");
  writeFile(dataDir() / "image_actu" / "item" / "p.jpg");

  // Close removes the whole fallback folder, not only the data folder inside it. Afterwards the
  // usual folder is the single entry left in tmpdir.
  app->Close();

  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(usual / "theirs.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmpdir), fs::directory_iterator()), 1) << "nothing else is left";
}

// Links to a folder, to a file and to nowhere sit inside the data folder. All of them, the
// ordinary files and the empty folder must go. The targets outside must keep their contents, which
// shows the wipe removed the links and not what they point at.
TEST_F(AppStart, LeftoverDataFolderIsWipedWithoutFollowingLinks) {
  writeFile(outside() / "keep.txt", "keep");
  writeFile(outside() / "sub" / "deep.txt", "deep");
  writeFile(dataDir() / "a.txt");
  writeFile(dataDir() / "z.htm");
  writeFile(dataDir() / "image_actu" / "item" / "p1.jpg");
  writeFile(dataDir() / "image_actu" / "item" / "deeper" / "p2.jpg");
  writeFile(dataDir() / "document_actu" / "item" / "index.html");
  fs::create_directories(dataDir() / "empty");
  fs::create_directory_symlink(outside(), dataDir() / "link_to_folder");
  fs::create_symlink(outside() / "keep.txt", dataDir() / "image_actu" / "link_to_file");
  fs::create_symlink(outside() / "nowhere", dataDir() / "dangling");

  start();

  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir()), fs::directory_iterator()), 2);
  EXPECT_TRUE(emptyFolder(dataDir() / "image_actu"));
  EXPECT_TRUE(emptyFolder(dataDir() / "document_actu"));
  std::ifstream keep(outside() / "keep.txt"), deep(outside() / "sub" / "deep.txt");
  std::string k, d;
  keep >> k;
  deep >> d;
  EXPECT_EQ(k, "keep") << "a link's target is untouched";
  EXPECT_EQ(d, "deep");
}

// The data folder itself is a link to a folder outside. Start-up must replace it with a real
// folder, and the sub-folders must not appear in the link's target.
TEST_F(AppStart, DataFolderThatIsALinkIsRemovedAsALink) {
  writeFile(outside() / "keep.txt", "keep");
  fs::create_directories(dataDir().parent_path());
  fs::create_directory_symlink(outside(), dataDir());

  start();

  EXPECT_FALSE(fs::is_symlink(dataDir()));
  EXPECT_TRUE(fs::is_directory(dataDir()));
  EXPECT_TRUE(emptyFolder(dataDir() / "image_actu"));
  EXPECT_TRUE(fs::exists(outside() / "keep.txt"));
  EXPECT_FALSE(fs::exists(outside() / "image_actu")) << "nothing was made through the link";
}

// Makes a file undeletable: immutable where the file system allows it (also
// for root), else a read-only folder around it (enough for other users).
class Pinned {
 public:
  // Tries the immutable flag first; it takes effect only where the file system supports it and the
  // process may set it. When that fails and the process is not root, a parent folder with mode
  // 0500 blocks removing entries. Root ignores those permissions, so the second way is not tried
  // for root.
  explicit Pinned(const fs::path& file) : file_(file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    if (!immutable_ && ::geteuid() != 0) readOnlyFolder_ = ::chmod(file.parent_path().c_str(), 0500) == 0;
  }
  // Undoes whichever pin was set, so the fixture's remove_all can delete tmpdir afterwards. Only
  // the immutable bit is cleared, and the folder gets mode 0700 back.
  ~Pinned() {
    if (immutable_) {
      int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    if (readOnlyFolder_) ::chmod(file_.parent_path().c_str(), 0700);
  }
  // False when neither way worked. The test then skips rather than pass without a file that cannot
  // be deleted.
  bool pinned() const { return immutable_ || readOnlyFolder_; }

 private:
  fs::path file_;
  bool immutable_ = false;
  bool readOnlyFolder_ = false;
};

// a.txt and z.txt sit on either side of the locked folder. Both must go, which shows the wipe
// continues past an item it cannot remove. With the leftover still there, no sub-folders are
// created, yet the window's layout is applied.
TEST_F(AppStart, LeftoverThatCannotBeWipedIsLeftAloneAndNothingIsCreated) {
  writeFile(dataDir() / "a.txt");
  writeFile(dataDir() / "locked" / "held.txt");
  writeFile(dataDir() / "z.txt");
  Pinned pin(dataDir() / "locked" / "held.txt");
  if (!pin.pinned()) GTEST_SKIP() << "no way to make a file undeletable here";

  EXPECT_NO_THROW(start());

  // Every other item went; the folder with the held file stays, and no
  // sub-folder was created in the surviving data folder.
  EXPECT_TRUE(fs::exists(dataDir() / "locked" / "held.txt"));
  EXPECT_FALSE(fs::exists(dataDir() / "a.txt"));
  EXPECT_FALSE(fs::exists(dataDir() / "z.txt"));
  EXPECT_FALSE(fs::exists(dataDir() / "image_actu"));
  EXPECT_FALSE(fs::exists(dataDir() / "document_actu"));
  // The rest of the start-up still ran.
  EXPECT_EQ(w().Top(), -22);
  EXPECT_EQ(w().webHost("web").Width(), 0);
}

// A second Close, after the folder is gone, must neither throw nor recreate anything.
TEST_F(AppStart, CloseRemovesTheDataFolderAndDoesNothingWhenItIsGone) {
  start();
  writeFile(dataDir() / "image_actu" / "item" / "p.jpg");
  app->Close();
  EXPECT_FALSE(fs::exists(dataDir()));
  EXPECT_NO_THROW(app->Close());
  EXPECT_FALSE(fs::exists(dataDir())) << "Close creates nothing";
}

// supdoss removes a file or an empty folder. A missing path is ignored, while a null item throws
// NilObjectException.
TEST_F(AppStart, SupdossOnAFileAndOnAnEmptyFolder) {
  writeFile(fs::path(tmpdir) / "f.txt");
  fs::create_directories(fs::path(tmpdir) / "empty");
  app->supdoss(platform::FolderItem::fromPath(tmpdir + "/f.txt"));
  app->supdoss(platform::FolderItem::fromPath(tmpdir + "/empty"));
  EXPECT_FALSE(fs::exists(fs::path(tmpdir) / "f.txt"));
  EXPECT_FALSE(fs::exists(fs::path(tmpdir) / "empty"));
  EXPECT_NO_THROW(app->supdoss(platform::FolderItem::fromPath(tmpdir + "/missing")));
  EXPECT_THROW(app->supdoss(nullptr), platform::NilObjectException);
}

// createResults follows the order in which views are made: {1} fails the main view, and {0, 1}
// below fails only the menu view. Picture 173 is set so the test can compare fer1's backdrop with
// that same object. The message and the quit request must not cut the rest of Open short.
TEST_F(AppStart, FailedMainViewShowsTheMessageAndTheOpenStillRunsToItsEnd) {
  web.createResults = {1};
  platform::testing::FakeResources& res = resources;
  res.pictures[173] = platform::Picture::create(24, 15);

  gen& w = start();

  EXPECT_EQ(desktop.messages, (std::vector<std::string>{"You need to install Mac OS X 10.2.8 or newer!"}));
  EXPECT_TRUE(clock.quitRequested());
  EXPECT_EQ(clock.exitCode(), 0);
  // Views attached, delegates made and linked both ways, geometry and pictures set.
  EXPECT_EQ(w.webHost("web").WebView(), w.w1);
  ASSERT_TRUE(w.wpd1 && w.wpd2 && w.wui1 && w.wui2);
  EXPECT_EQ(w.wpd1->w1, &w);
  EXPECT_EQ(w.wui2->w2, &w);
  EXPECT_EQ(w.w1->policyDelegate(), static_cast<platform::WebPolicyDelegate*>(w.wpd1.get()));
  EXPECT_EQ(w.w2->uiDelegate(), static_cast<platform::WebUIDelegate*>(w.wui2.get()));
  EXPECT_EQ(w.Width(), 1144);
  EXPECT_EQ(w.canvas("fer1").Left(), 994);
  EXPECT_EQ(w.canvas("fer1").Backdrop(), res.pictures[173]);
  EXPECT_EQ(w.label("titre").Width(), 512);
}

// A failed menu view alone shows no message and requests no quit.
TEST_F(AppStart, FailedMenuViewAloneShowsNothing) {
  web.createResults = {0, 1};
  start();
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_FALSE(clock.quitRequested());
}

// make runs twice, yet exactly one type must be registered. A repeated make therefore adds
// nothing, and the registry is cleared first so that earlier tests do not count.
TEST_F(AppStart, FileTypeSetHasItsOneTextType) {
  platform::clearRegisteredFileTypes();
  FileTypes::make();
  FileTypes::make();
  ASSERT_NE(FileTypes::text(), nullptr);
  const auto& reg = platform::registeredFileTypes();
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].Name(), "text");
  EXPECT_EQ(reg[0].Extensions(), "");
  EXPECT_EQ(reg[0].MacType(), "TEXT");
  EXPECT_EQ(reg[0].MacCreator(), "R*ch");
}

}  // namespace
}  // namespace morvane::testing
