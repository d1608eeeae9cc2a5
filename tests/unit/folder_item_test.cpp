// Folder items: names that cannot leave their folder, links never followed,
// the private temporary folder, and the text streams.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/folder_item.h"

using platform::FolderItem;
using platform::FolderItemPtr;

namespace {

class FolderItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TMPDIR");
    if (old != nullptr) savedTmp_ = old, hadTmp_ = true;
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
    for (const auto& f : made_) {
      std::error_code ec;
      std::filesystem::permissions(f, std::filesystem::perms::owner_all, ec);
      std::filesystem::remove_all(f, ec);
    }
  }

  std::string freshFolder() {
    char templ[] = "/tmp/morvane-files-test-XXXXXX";
    char* p = mkdtemp(templ);
    EXPECT_NE(p, nullptr);
    made_.emplace_back(templ);
    return templ;
  }
  static void write(const FolderItemPtr& f, const std::string& bytes) {
    auto out = f->CreateBinaryFile("");
    ASSERT_TRUE(out) << f->path();
    out->Write(bytes);
    out->Close();
  }
  static void link(const FolderItemPtr& target, const FolderItemPtr& at) {
    ASSERT_EQ(symlink(target->path().c_str(), at->path().c_str()), 0) << at->path();
  }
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
  const std::string unsafe[] = {"", ".", "..", "a/b", "/", "../outside", std::string("a\0b", 3), std::string(1, '\0')};
  for (const auto& name : unsafe) EXPECT_EQ(data_->Child(name), nullptr) << "name of " << name.size() << " bytes";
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
  EXPECT_EQ(data_->TrueItem(0), nullptr);
  EXPECT_EQ(data_->TrueItem(5), nullptr);

  deleteTree(data_);
  EXPECT_EQ(data_->Count(), 0);
  EXPECT_TRUE(data_->Delete());
  expectOutsideUntouched();
}

TEST_F(FolderItemTest, FileCreationDoesNotFollowAPlantedLink) {
  auto target = outside_->Child("keep.txt");
  auto missing = outside_->Child("not-yet");
  for (const auto& linkTarget : {target, missing}) {
    SCOPED_TRACE(linkTarget->path());
    auto planted = data_->Child("list.txt");
    link(linkTarget, planted);
    EXPECT_EQ(planted->CreateTextFile(), nullptr);
    EXPECT_EQ(planted->CreateBinaryFile("text/plain"), nullptr);
    EXPECT_EQ(planted->OpenAsTextFile(), nullptr);
    EXPECT_TRUE(planted->Delete());
  }
  expectOutsideUntouched();
  EXPECT_FALSE(missing->Exists());
}

TEST_F(FolderItemTest, CreatedFilesArePrivateAndStartEmpty) {
  auto f = data_->Child("f.txt");
  write(f, "a long old content");
  auto out = f->CreateTextFile();
  ASSERT_TRUE(out);
  out->WriteLine("one");
  out->WriteLine("");
  out->WriteLine("three");
  out->Close();
  EXPECT_EQ(f->readAll(), "one\n\nthree\n");
  write(data_->Child("new"), "x");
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

TEST_F(FolderItemTest, OpenAsTextFileNeedsARegularFile) {
  EXPECT_EQ(data_->Child("missing")->OpenAsTextFile(), nullptr);
  EXPECT_EQ(data_->OpenAsTextFile(), nullptr);
}

// The private temporary folder, chosen again whenever TMPDIR changes.
TEST_F(FolderItemTest, TemporaryFolderIsPrivateToTheUser) {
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
    EXPECT_EQ(platform::TemporaryFolder()->path(), t->path());  // the same for the run

    // Opened to others after it was chosen: refused from then on.
    ASSERT_EQ(chmod(t->path().c_str(), 0755), 0);
    auto again = platform::TemporaryFolder();
    ASSERT_TRUE(again);
    EXPECT_NE(again->path(), t->path());
    EXPECT_EQ(modeOf(again->path()), 0700u);
  }
  struct Case {
    const char* name;
    std::function<void(const std::string& at)> plant;
  } cases[] = {
      {"wrong mode", [](const std::string& at) {
         ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
         ASSERT_EQ(chmod(at.c_str(), 0755), 0);
       }},
      {"group access", [](const std::string& at) {
         ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
         ASSERT_EQ(chmod(at.c_str(), 0770), 0);
       }},
      {"link to a private folder", [this](const std::string& at) {
         std::string elsewhere = freshFolder();  // mode 0700, ours
         ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0);
       }},
      {"a file", [](const std::string& at) { ASSERT_TRUE(FolderItem::fromPath(at)->CreateTextFile()); }},
      {"wrong owner", [](const std::string& at) {
         if (geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
         ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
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
    EXPECT_EQ(t->path().rfind(at + "-", 0), 0u) << t->path();
    EXPECT_TRUE(t->Directory());
    EXPECT_EQ(modeOf(t->path()), 0700u);
    struct stat st {};
    ASSERT_EQ(lstat(t->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    // What sat at the name is left as it was.
    struct stat after {};
    ASSERT_EQ(lstat(at.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

}  // namespace
