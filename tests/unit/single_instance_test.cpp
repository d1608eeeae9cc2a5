// One reader per user without a session bus: the lock file in the private
// temporary folder lets one start at a time be the reader, and what is
// planted at the lock file's name is never followed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

#include "platform/core/single_instance.h"
#include "platform/files/folder_item.h"
#include "platform/files/instance_lock.h"

namespace {

// Owners of the bus name and the lock: neither can be copied.
static_assert(!std::is_copy_constructible_v<platform::SingleInstance>);
static_assert(!std::is_copy_constructible_v<platform::InstanceLock>);

namespace fs = std::filesystem;
using platform::FolderItem;
using platform::FolderItemPtr;
using platform::InstanceLock;
using State = platform::InstanceLock::State;

// Each test gets a fresh mkdtemp folder with its own lock file path. DBUS_SESSION_BUS_ADDRESS is
// unset so that SingleInstance has no session bus and must rely on the lock; TearDown puts the
// variable back.
class InstanceGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array. The folder
    // it creates is readable only by its owner.
    char templ[] = "/tmp/morvane-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    lockFile_ = FolderItem::fromPath(root_ + "/data_morvane.lock");
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    // Whether the variable was set is remembered apart from its value, so TearDown restores it
    // only if it existed.
    if (bus != nullptr) savedBus_ = bus, hadBus_ = true;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    if (hadBus_) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_.c_str(), 1);
    std::error_code ec;
    // The error_code overload keeps cleanup from throwing inside TearDown.
    fs::remove_all(root_, ec);
  }

  std::string root_;
  FolderItemPtr lockFile_;
  std::string savedBus_;
  bool hadBus_ = false;
};

TEST_F(InstanceGuard, OneHolderAtATime) {
  InstanceLock first = InstanceLock::acquire(*lockFile_);
  EXPECT_EQ(first.state(), State::Held);
  // A lock is per open file: a second taker in the same process is refused
  // as one in another process would be.
  InstanceLock second = InstanceLock::acquire(*lockFile_);
  EXPECT_EQ(second.state(), State::Busy);
  EXPECT_TRUE(second.busy());
  // After release the state is Released and a new acquire gets Held again; the lock file itself is
  // left on disk.
  first.release();
  EXPECT_EQ(first.state(), State::Released);
  EXPECT_EQ(InstanceLock::acquire(*lockFile_).state(), State::Held);
  EXPECT_TRUE(fs::is_regular_file(lockFile_->path())) << "the lock file stays for the next start";
}

TEST_F(InstanceGuard, WhatIsPlantedAtTheNameIsReplacedNeverFollowed) {
  const std::string outside = root_ + "/outside.txt";
  std::ofstream(outside) << "keep";
  struct Case {
    const char* name;
    std::function<void(const std::string& at)> plant;
  } cases[] = {
      {"link to a file", [&](const std::string& at) { ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0); }},
      {"dangling link",
       [&](const std::string& at) { ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), at.c_str()), 0); }},
      {"named pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case plants its object at the free lock path. acquire must still reach Held and leave a
    // plain regular file there; symlink_status checks the name itself, without following a link.
    c.plant(lockFile_->path());
    {
      InstanceLock lock = InstanceLock::acquire(*lockFile_);
      EXPECT_EQ(lock.state(), State::Held) << lock.failure();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockFile_->path())));
    }
    // The linked file keeps its content and the dangling link's target is never created, so the
    // links were replaced, not written through.
    std::ifstream in(outside);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    EXPECT_FALSE(fs::exists(root_ + "/nowhere"));
    // Deleting the lock file frees the name for the next case's plant.
    ASSERT_TRUE(lockFile_->Delete());
  }
}

TEST_F(InstanceGuard, AFolderAtTheNameIsAFailureNotABusyReader) {
  ASSERT_TRUE(lockFile_->CreateAsFolder());
  InstanceLock lock = InstanceLock::acquire(*lockFile_);
  // A folder at the name gives Failed, not Busy, and the failure text names the path; the folder
  // is left in place.
  EXPECT_EQ(lock.state(), State::Failed);
  EXPECT_NE(lock.failure().find(lockFile_->path()), std::string::npos) << lock.failure();
  EXPECT_TRUE(fs::is_directory(lockFile_->path()));

  // The reader still starts, and says that the guard is missing.
  platform::SingleInstance one("org.morvane.Test", [this] { return lockFile_; });
  EXPECT_TRUE(one.first());
  EXPECT_NE(one.note().find("another reader would not be noticed"), std::string::npos) << one.note();
}

// The first instance holds the lock and the second is told another reader is running. After
// first->release() a third takes over, and destroying the first later does not take the lock from
// the third.
TEST_F(InstanceGuard, WithoutASessionBusTheLockDecides) {
  auto first = std::make_unique<platform::SingleInstance>("org.morvane.Test", [this] { return lockFile_; });
  EXPECT_TRUE(first->first());
  EXPECT_EQ(first->note(), "");
  {
    platform::SingleInstance second("org.morvane.Test", [this] { return lockFile_; });
    EXPECT_FALSE(second.first());
    EXPECT_EQ(second.note(), "a reader is already running for this user");
  }
  first->release();
  platform::SingleInstance third("org.morvane.Test", [this] { return lockFile_; });
  EXPECT_TRUE(third.first());
  first.reset();
  EXPECT_FALSE(platform::SingleInstance("org.morvane.Test", [this] { return lockFile_; }).first())
      << "the third still holds it";
}

TEST_F(InstanceGuard, NoLockFileLeavesTheStartFirstWithANote) {
  // A factory that returns a null FolderItemPtr means there is no lock at all: the start counts as
  // first, with a note saying so.
  platform::SingleInstance one("org.morvane.Test", [] { return FolderItemPtr(); });
  EXPECT_TRUE(one.first());
  EXPECT_NE(one.note().find("no lock file"), std::string::npos) << one.note();
}

}  // namespace
