// Folder items: names that cannot leave their folder, links never followed,
// the private temporary folder, and the text streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/glib_ptr.h"
#include "platform/files/file_writer.h"
#include "platform/files/folder_item.h"
#include "platform/files/unique_fd.h"
#include "tests/support/file_checks.h"
#include "tests/support/trace_capture.h"

using platform::FolderItem;
using platform::FolderItemPtr;

namespace {

// Owners of a descriptor or of a GError: moved, never copied.
static_assert(!std::is_copy_constructible_v<platform::FileWriter>);
static_assert(!std::is_copy_constructible_v<platform::UniqueFd>);
static_assert(!std::is_copy_constructible_v<platform::glib::GErrorHolder>);

class FolderItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TMPDIR");
    // The comma operator sets both fields. hadTmp_ tells an unset TMPDIR apart from a set one, so
    // TearDown can unset it again rather than leave a value behind.
    if (old != nullptr) savedTmp_ = old, hadTmp_ = true;
    // Each test gets a fresh folder holding data, the empty area under test, and outside, which
    // holds keep.txt with "precious". Any change that escapes data shows up in
    // expectOutsideUntouched.
    root_ = freshFolder();
    data_ = FolderItem::fromPath(root_ + "/data");
    ASSERT_TRUE(data_->CreateAsFolder());
    outside_ = FolderItem::fromPath(root_ + "/outside");
    ASSERT_TRUE(outside_->CreateAsFolder());
    write(outside_->Child("keep.txt"), "precious");
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", savedTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    // Each folder from freshFolder first gets full owner rights, so remove_all can enter and empty
    // it whatever mode a test left behind. Errors land in ec and are ignored, so cleanup continues
    // past them.
    for (const auto& f : made_) {
      std::error_code ec;
      std::filesystem::permissions(f, std::filesystem::perms::owner_all, ec);
      std::filesystem::remove_all(f, ec);
    }
  }

  std::string freshFolder() {
    // mkdtemp replaces the six X characters in place and creates the folder. templ therefore holds
    // the real name afterwards, and that name is what gets recorded and returned.
    char templ[] = "/tmp/morvane-files-test-XXXXXX";
    char* p = mkdtemp(templ);
    EXPECT_NE(p, nullptr);
    // The folder is recorded before returning, so TearDown removes it even if the test later
    // fails.
    made_.emplace_back(templ);
    return templ;
  }
  // Fixture files are written through the program's own binary stream. ASSERT_TRUE in a void
  // helper only returns from the helper, not from the test.
  static void write(const FolderItemPtr& f, const std::string& bytes) {
    auto out = f->CreateBinaryFile("");
    ASSERT_TRUE(out) << f->path();
    out->Write(bytes);
    out->Close();
  }
  static void link(const FolderItemPtr& target, const FolderItemPtr& at) {
    // symlink stores target's path text as given and creates the link at at's path; nothing is
    // required to exist at the target.
    ASSERT_EQ(symlink(target->path().c_str(), at->path().c_str()), 0) << at->path();
  }
  // lstat reads a link's own mode rather than its target's. The 07777 mask drops the file type
  // bits, so a folder made 0700 compares as 0700, not 040700.
  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  void expectOutsideUntouched() {
    EXPECT_TRUE(outside_->Directory());
    EXPECT_EQ(outside_->Child("keep.txt")->readAll(), "precious");
  }

  std::string root_;
  FolderItemPtr data_;
  FolderItemPtr outside_;
  std::vector<std::string> made_;
  std::string savedTmp_;
  bool hadTmp_ = false;
};

TEST_F(FolderItemTest, ChildTakesExactlyOneSafeName) {
  // The two names with NUL bytes are built with an explicit length (3 and 1), so the NUL is kept
  // instead of ending the string.
  const std::string unsafe[] = {"", ".", "..", "a/b", "/", "../outside", std::string("a\0b", 3), std::string(1, '\0')};
  for (const auto& name : unsafe) {
    EXPECT_FALSE(platform::isSafeName(name));
    // The message gives the size rather than the name, since a name may hold a NUL byte.
    EXPECT_EQ(data_->Child(name), nullptr) << "name of " << name.size() << " bytes";
    platform::FileWriter w = platform::FileWriter::create(*data_, name);
    EXPECT_FALSE(w.isOpen());
    EXPECT_TRUE(w.failed());
  }
  expectOutsideUntouched();
  // A count of zero shows that no rejected name created anything.
  EXPECT_EQ(data_->Count(), 0);
  // Leading dots are accepted unless the whole name is "." or "..". Child only builds the path and
  // creates nothing, so Exists is false.
  const std::string safe[] = {"a", "..a", ".hidden", "a b", "abc_2.txt"};
  for (const auto& name : safe) {
    auto c = data_->Child(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->path(), data_->path() + "/" + name);
    EXPECT_EQ(c->Name(), name);
    EXPECT_FALSE(c->Exists());
  }
}

TEST_F(FolderItemTest, LinkToAFolderOutsideIsSeenAndDeletedAsALink) {
  auto l = data_->Child("escape");
  link(outside_, l);
  // The link itself exists, but it is not followed: it is not a folder, lists nothing, and Delete
  // removes only the link.
  EXPECT_TRUE(l->Exists());
  EXPECT_FALSE(l->Directory());
  EXPECT_EQ(l->Count(), 0);
  EXPECT_EQ(l->TrueItem(1), nullptr);
  EXPECT_TRUE(l->Delete());
  EXPECT_FALSE(l->Exists());
  expectOutsideUntouched();
}

// Deletes a folder's contents the way the program does: Count, then
// TrueItem from last to first, descending into real folders only.
void deleteTree(const FolderItemPtr& folder) {
  // Indices run from 1 to Count; TrueItem(0) gives null. The walk goes from last to first, so
  // deleting item i does not shift the items still to visit. It descends only where Directory is
  // true, which is false for links.
  for (std::int32_t i = folder->Count(); i >= 1; --i) {
    auto item = folder->TrueItem(i);
    ASSERT_TRUE(item);
    if (item->Directory()) deleteTree(item);
    EXPECT_TRUE(item->Delete()) << item->path();
  }
}

TEST_F(FolderItemTest, RecursiveWalkNeverEntersLinks) {
  write(data_->Child("a.txt"), "a");
  auto sub = data_->Child("sub");
  ASSERT_TRUE(sub->CreateAsFolder());
  write(sub->Child("b.txt"), "b");
  link(outside_, sub->Child("to-outside"));
  link(outside_->Child("keep.txt"), data_->Child("file-link"));
  link(FolderItem::fromPath(root_ + "/missing"), data_->Child("dangling"));

  // Name order, links included as themselves.
  ASSERT_EQ(data_->Count(), 4);
  std::vector<std::string> names;
  for (std::int32_t i = 1; i <= data_->Count(); ++i) names.push_back(data_->TrueItem(i)->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "dangling", "file-link", "sub"}));
  std::vector<std::string> listed;
  // Children gives the same items in the same order as indexing with TrueItem.
  for (const auto& item : data_->Children()) listed.push_back(item->Name());
  EXPECT_EQ(listed, names);
  EXPECT_TRUE(data_->Child("a.txt")->Children().empty());
  EXPECT_TRUE(data_->Child("file-link")->Children().empty());
  // Index 0 and Count + 1 are both out of range and give null.
  EXPECT_EQ(data_->TrueItem(0), nullptr);
  EXPECT_EQ(data_->TrueItem(5), nullptr);

  deleteTree(data_);
  EXPECT_EQ(data_->Count(), 0);
  // Delete on the folder succeeds here because deleteTree emptied it first.
  EXPECT_TRUE(data_->Delete());
  expectOutsideUntouched();
}

// What stands at a file's name when it is created is replaced, never
// written through; what it pointed at stays as it was.
TEST_F(FolderItemTest, FileCreationReplacesWhatStandsAtTheName) {
  auto keep = outside_->Child("keep.txt");
  auto missing = outside_->Child("not-yet");
  // Each plant puts something at list.txt before it is created, and every case runs for both text
  // and binary streams. Writing through the hard link would change keep.txt, and opening the pipe
  // for writing would wait for a reader.
  struct Case {
    const char* name;
    std::function<void(const FolderItemPtr& at)> plant;
  } cases[] = {
      {"link to a file outside", [&](const FolderItemPtr& at) { link(keep, at); }},
      {"dangling link", [&](const FolderItemPtr& at) { link(missing, at); }},
      {"hard link to a file outside",
       [&](const FolderItemPtr& at) { ASSERT_EQ(::link(keep->path().c_str(), at->path().c_str()), 0); }},
      {"named pipe", [](const FolderItemPtr& at) { ASSERT_EQ(mkfifo(at->path().c_str(), 0600), 0); }},
      {"old file", [](const FolderItemPtr& at) { write(at, "a long old content"); }},
  };
  for (const auto& c : cases) {
    for (bool text : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (text ? ", text" : ", binary"));
      auto at = data_->Child("list.txt");
      c.plant(at);
      if (text) {
        auto out = at->CreateTextFile();
        ASSERT_TRUE(out);
        out->WriteLine("new");
        out->Close();
        EXPECT_FALSE(out->failed());
      } else {
        auto out = at->CreateBinaryFile("");
        ASSERT_TRUE(out);
        out->Write("new\n");
        out->Close();
        EXPECT_FALSE(out->failed());
      }
      EXPECT_TRUE(test_support::isFreshPrivateFile(at->path()));
      // "new\n" shows the long old content did not survive. WriteLine adds "\n", so both branches
      // give the same bytes.
      EXPECT_EQ(at->readAll(), "new\n");
      expectOutsideUntouched();
      // Creating over the dangling link must not create the file it named.
      EXPECT_FALSE(missing->Exists());
      // Deleting clears the name, so the next iteration plants on an empty spot.
      EXPECT_TRUE(at->Delete());
    }
  }
}

TEST_F(FolderItemTest, AFolderAtAFilesNameStaysAndTheCreationFails) {
  test_support::TraceCapture traces;
  auto at = data_->Child("page.htm");
  ASSERT_TRUE(at->CreateAsFolder());
  // Expected reason format: "cannot create ", the path, ": ", then the system text for EEXIST.
  const std::string why = "cannot create " + at->path() + ": " + std::strerror(EEXIST);
  EXPECT_EQ(at->CreateTextFile(), nullptr);
  EXPECT_EQ(at->CreateBinaryFile(""), nullptr);
  // Both failed creations trace the same line. Flushing emits the repeat count for the second one
  // instead of the line again.
  platform::flushTrace();  // the same line again is counted
  EXPECT_EQ(traces.lines, (std::vector<std::string>{why, "(last line repeated 1 times)"}));
  // The writer made on a folder's name stays closed. write and close both return false, and
  // failure() keeps the same reason that was traced.
  platform::FileWriter w = platform::FileWriter::create(*at);
  EXPECT_FALSE(w.isOpen());
  EXPECT_FALSE(w.write("x"));
  EXPECT_FALSE(w.close());
  EXPECT_EQ(w.failure(), why);
  EXPECT_TRUE(at->Directory());
}

// Reading never follows a link and never waits on something that is not a
// regular file: a pipe at a list file's name must not block the reader.
TEST_F(FolderItemTest, OnlyRegularFilesAreRead) {
  auto keep = outside_->Child("keep.txt");
  auto pipe = data_->Child("pipe.txt");
  ASSERT_EQ(mkfifo(pipe->path().c_str(), 0600), 0);
  auto viaLink = data_->Child("link.txt");
  link(keep, viaLink);
  // Covers the pipe, the link to keep.txt, a missing name and a folder. readAll gives "" for all
  // of them, the same as for an empty file.
  for (const auto& item : {pipe, viaLink, data_->Child("missing"), data_}) {
    SCOPED_TRACE(item->path());
    EXPECT_EQ(item->OpenAsTextFile(), nullptr);
    EXPECT_EQ(item->readAll(), "");
  }
}

// A folder on the way to an item swapped for a link while the reader works:
// nothing happens outside the data folder.
TEST_F(FolderItemTest, AFolderSwappedForALinkStopsTheWalk) {
  auto sub = data_->Child("sub");
  ASSERT_TRUE(sub->CreateAsFolder());
  write(sub->Child("keep.txt"), "mine");
  auto item = sub->Child("keep.txt");
  auto fresh = sub->Child("new.txt");
  auto folder = sub->Child("deeper");
  // sub is moved away to root/moved and its name now points at outside. Every item built from
  // sub's path before the swap must now fail or find nothing.
  ASSERT_EQ(rename(sub->path().c_str(), (root_ + "/moved").c_str()), 0);
  link(outside_, sub);

  EXPECT_FALSE(item->Exists());
  EXPECT_FALSE(item->Delete());
  EXPECT_EQ(item->OpenAsTextFile(), nullptr);
  EXPECT_EQ(fresh->CreateTextFile(), nullptr);
  EXPECT_FALSE(platform::FileWriter::create(*sub, "new.txt").isOpen());
  EXPECT_FALSE(folder->CreateAsFolder());
  // Listing through the link gives nothing, so a walk stops here.
  EXPECT_EQ(sub->Children().size(), 0u);
  EXPECT_EQ(sub->Count(), 0);
  expectOutsideUntouched();
  EXPECT_FALSE(outside_->Child("new.txt")->Exists());
  EXPECT_FALSE(outside_->Child("deeper")->Exists());
}

// Items a listing gave are reached through the folder held open: a wipe that
// has listed a folder stays in it when its name is swapped for a link.
TEST_F(FolderItemTest, ListedItemsStayInTheirFolder) {
  auto sub = data_->Child("sub");
  ASSERT_TRUE(sub->CreateAsFolder());
  write(sub->Child("keep.txt"), "mine");
  write(sub->Child("z.txt"), "mine");
  // The listing is taken before the swap. Items come in name order, and path still shows the text
  // under sub's name.
  const std::vector<FolderItemPtr> items = sub->Children();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->Name(), "keep.txt");
  EXPECT_EQ(items[1]->path(), sub->path() + "/z.txt");
  ASSERT_EQ(rename(sub->path().c_str(), (root_ + "/moved").c_str()), 0);
  link(outside_, sub);

  // After the swap, each listed item is still found, read and deleted in moved. This leaves moved
  // empty and outside untouched.
  for (const auto& i : items) {
    EXPECT_TRUE(i->Exists());
    EXPECT_EQ(i->readAll(), "mine");
    EXPECT_TRUE(i->Delete());
  }
  expectOutsideUntouched();
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/moved"));
}

TEST_F(FolderItemTest, CreatedFilesArePrivateAndStartEmpty) {
  auto f = data_->Child("f.txt");
  write(f, "a long old content");
  // The new stream starts empty over the old content. WriteLine("") produces an empty line between
  // one and three.
  auto out = f->CreateTextFile();
  ASSERT_TRUE(out);
  out->WriteLine("one");
  out->WriteLine("");
  out->WriteLine("three");
  out->Close();
  EXPECT_EQ(f->readAll(), "one\n\nthree\n");
  write(data_->Child("new"), "x");
  // A newly created file gets mode 0600.
  EXPECT_EQ(modeOf(data_->Child("new")->path()), 0600u);
}

TEST_F(FolderItemTest, ReadLineSplitsEveryLineEnd) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"last without end", {"last without end"}},
      {"\n\nx", {"", "", "x"}},
      {"\r\r\n\n", {"", "", ""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    auto f = data_->Child("lines.txt");
    write(f, c.content);
    auto in = f->OpenAsTextFile();
    ASSERT_TRUE(in);
    std::vector<std::string> got;
    while (!in->EOF_() && got.size() < 10) got.push_back(in->ReadLine());
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(in->ReadLine(), "");  // reading past the end gives nothing
    in->Close();
  }
}

// Lets files grow to a few bytes only, so that a write fails as on a full
// disk (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
 public:
  // Only the soft limit is lowered. SIGXFSZ is ignored first, so a write past the limit returns
  // EFBIG instead of ending the process.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    // The limit is restored first and the handler second. While the limit is still low, SIGXFSZ
    // stays ignored.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

// A write that fails is never silent: the writer and the streams remember
// the first failure with its reason and write nothing more; the streams
// trace it once on the debug channel.
TEST_F(FolderItemTest, AFailedWriteIsRememberedAndTraced) {
  // With a limit of 4 bytes, the first 11-byte write leaves only "0123" and fails with EFBIG. The
  // second write must add nothing. The streams trace the reason; the writer case expects no trace.
  test_support::TraceCapture traces;
  struct Case {
    const char* name;
    bool traced;
    std::function<std::pair<bool, std::string>(const FolderItemPtr& f)> writeTwiceAndClose;
  } cases[] = {
      {"text stream", true,
       [](const FolderItemPtr& f) {
         auto out = f->CreateTextFile();
         out->WriteLine("0123456789");
         out->WriteLine("abc");
         out->Close();
         return std::make_pair(out->failed(), out->failure());
       }},
      {"binary stream", true,
       [](const FolderItemPtr& f) {
         auto out = f->CreateBinaryFile("");
         out->Write("0123456789\n");
         out->Write("abc\n");
         out->Close();
         return std::make_pair(out->failed(), out->failure());
       }},
      {"writer", false,
       [](const FolderItemPtr& f) {
         platform::FileWriter w = platform::FileWriter::create(*f);
         EXPECT_FALSE(w.write("0123456789\n"));
         EXPECT_FALSE(w.write("abc\n"));
         EXPECT_FALSE(w.close());
         EXPECT_FALSE(w.isOpen());
         return std::make_pair(w.failed(), w.failure());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    traces.lines.clear();
    // A file of its own: the same line as the case before would be counted.
    auto f = data_->Child(std::to_string(&c - cases) + ".htm");
    std::pair<bool, std::string> result;
    {
      // The inner scope lifts the limit before readAll and the checks run.
      FileSizeLimit limit(4);
      result = c.writeTwiceAndClose(f);
    }
    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second, "cannot write " + f->path() + ": " + std::strerror(EFBIG));
    EXPECT_EQ(f->readAll(), "0123") << "nothing written after the failure";
    // Exactly one traced line for each stream case, and none for the writer.
    EXPECT_EQ(traces.lines, c.traced ? std::vector<std::string>{result.second} : std::vector<std::string>{});
  }
  // Without a failure nothing is traced.
  traces.lines.clear();
  auto out = data_->Child("ok.htm")->CreateTextFile();
  out->WriteLine("fine");
  out->Close();
  EXPECT_FALSE(out->failed());
  EXPECT_EQ(out->failure(), "");
  EXPECT_TRUE(traces.lines.empty());
}

// The private temporary folder, chosen again whenever TMPDIR changes.
TEST_F(FolderItemTest, TemporaryFolderIsPrivateToTheUser) {
  // The expected folder name is "morvane-" followed by the effective user id, for example
  // "morvane-1000" for user 1000.
  const std::string mine = "morvane-" + std::to_string(geteuid());
  {
    SCOPED_TRACE("normal");
    std::string tmp = freshFolder();
    setenv("TMPDIR", tmp.c_str(), 1);
    auto t = platform::TemporaryFolder();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->path(), tmp + "/" + mine);
    EXPECT_TRUE(t->Directory());
    EXPECT_EQ(modeOf(t->path()), 0700u);
    // A second call with TMPDIR unchanged returns the same path.
    EXPECT_EQ(platform::TemporaryFolder()->path(), t->path());  // the same for the run

    // Opened to others after it was chosen: refused from then on.
    ASSERT_EQ(chmod(t->path().c_str(), 0755), 0);
    // Once the chosen folder's mode was widened, the next call picks another path, created with
    // mode 0700.
    auto again = platform::TemporaryFolder();
    ASSERT_TRUE(again);
    EXPECT_NE(again->path(), t->path());
    EXPECT_EQ(modeOf(again->path()), 0700u);
  }
  struct Case {
    const char* name;
    std::function<void(const std::string& at)> plant;
  } cases[] = {
      {"wrong mode",
       [](const std::string& at) {
         ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
         ASSERT_EQ(chmod(at.c_str(), 0755), 0);
       }},
      {"group access",
       [](const std::string& at) {
         ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
         ASSERT_EQ(chmod(at.c_str(), 0770), 0);
       }},
      {"link to a private folder",
       [this](const std::string& at) {
         std::string elsewhere = freshFolder();  // mode 0700, ours
         ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0);
       }},
      {"a file", [](const std::string& at) { ASSERT_TRUE(FolderItem::fromPath(at)->CreateTextFile()); }},
      {"wrong owner",
       [](const std::string& at) {
         // GTEST_SKIP inside the lambda only returns from the lambda while marking the test
         // skipped. The loop checks IsSkipped and moves on; this case is last, so no later case is
         // lost.
         if (geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
         ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
         // The folder is handed to a different user and group id, which needs root.
         ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tmp = freshFolder();
    const std::string at = tmp + "/" + mine;
    c.plant(at);
    if (testing::Test::IsSkipped()) continue;
    struct stat before {};
    ASSERT_EQ(lstat(at.c_str(), &before), 0);
    setenv("TMPDIR", tmp.c_str(), 1);
    auto t = platform::TemporaryFolder();
    ASSERT_TRUE(t);
    EXPECT_NE(t->path(), at);
    // rfind with position 0 checks for a prefix. The chosen path must start with the planted name
    // followed by "-".
    EXPECT_EQ(t->path().rfind(at + "-", 0), 0u) << t->path();
    EXPECT_TRUE(t->Directory());
    EXPECT_EQ(modeOf(t->path()), 0700u);
    struct stat st {};
    ASSERT_EQ(lstat(t->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    // What sat at the name is left as it was.
    struct stat after {};
    // The planted item keeps its mode and owner, so TemporaryFolder neither repaired nor replaced
    // it.
    ASSERT_EQ(lstat(at.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

}  // namespace
