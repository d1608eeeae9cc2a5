// Names of one item derived from a menu title or a list address, and the
// refusal of names that would reach outside the data folder.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/window_fixture.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

std::string itemTitle(const std::string& key) { return "web" + contentBase().substr(4) + key + "/load.html"; }

struct KeyCase {
  const char* key;
  // The key with a single trailing "_1" to "_9" removed, as the cases show; "_0", "_10" and a
  // digit with no underscore before it are kept.
  const char* imageBase;
};

// gtest calls this instead of dumping the struct's bytes, so a failing case is reported by its
// key.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key; }

class ItemKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ItemKeys, FromMenuTitleToNames) {
  const KeyCase& c = GetParam();
  // For the key "abc_3" the list address is listAddressPrefix() + "abc_3.txt", and itemNames then
  // yields the list file name "abc_3.txt", the key "abc_3" and the image base "abc".
  const std::string list = listAddressFromTitle(itemTitle(c.key));
  EXPECT_EQ(list, listAddressPrefix() + c.key + ".txt");
  const ItemNames n = itemNames(list);
  EXPECT_TRUE(n.valid);
  EXPECT_EQ(n.listFileName, std::string(c.key) + ".txt");
  EXPECT_EQ(n.key, c.key);
  EXPECT_EQ(n.imageBase, c.imageBase);
}

INSTANTIATE_TEST_SUITE_P(Keys, ItemKeys,
                         ::testing::Values(KeyCase{"abc", "abc"}, KeyCase{"abc_1", "abc"}, KeyCase{"abc_3", "abc"},
                                           KeyCase{"abc_9", "abc"}, KeyCase{"abc_10", "abc_10"},
                                           KeyCase{"abc_0", "abc_0"}, KeyCase{"abc3", "abc3"}, KeyCase{"a_1_2", "a_1"},
                                           KeyCase{"2024-05-01_actu", "2024-05-01_actu"}),
                         // The key as the name, with "-" (not allowed in a test name) as "_".
                         [](const auto& info) {
                           // Test names may only hold letters, digits and underscores, so
                           // "2024-05-01_actu" becomes "2024_05_01_actu".
                           std::string name = info.param.key;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ItemNamesDerivation, ReplacementsTouchOnlyTheFirstOccurrence) {
  // "web" inside the key stays; the first "data_morvane" is the server's folder.
  EXPECT_EQ(listAddressFromTitle(itemTitle("webdata_morvane")), listAddressPrefix() + "webdata_morvane.txt");
  // Exactly one ".txt" is taken off, so the key keeps the inner one and the names remain valid.
  const ItemNames n = itemNames(listAddressPrefix() + "a.txt.txt");
  EXPECT_EQ(n.key, "a.txt");
  EXPECT_TRUE(n.valid);
}

// The address is a std::string rather than a C string so that a case can carry an embedded NUL
// byte.
struct UnsafeCase {
  const char* name;
  std::string address;
};

// PrintToString quotes and escapes the address, so a NUL or other unprintable byte shows up in
// failure output.
void PrintTo(const UnsafeCase& c, std::ostream* os) { *os << c.name << ": " << ::testing::PrintToString(c.address); }

TEST(ItemNamesDerivation, TheChosenItemIsTheOneOfTheMenusLastTitle) {
  const std::string a = listAddressPrefix() + "a.txt";
  // Names the chosen item: the address is the list of the item that the menu's last title chose.
  EXPECT_TRUE(namesChosenItem(a, itemTitle("a")));
  // Chosen, but not started yet: www still names the earlier item.
  EXPECT_FALSE(namesChosenItem(a, itemTitle("b")));
  EXPECT_FALSE(namesChosenItem("www", itemTitle("a")));
  // The menu back at rest has chosen nothing since.
  EXPECT_TRUE(namesChosenItem(a, "menu"));
  EXPECT_FALSE(namesChosenItem(a, "url"));
}

class UnsafeItems : public ::testing::TestWithParam<UnsafeCase> {};

TEST_P(UnsafeItems, AreInvalid) { EXPECT_FALSE(itemNames(GetParam().address).valid); }

// Covered: keys that climb or nest folders, empty and dot-only keys, a NUL byte, list names that
// are not ".txt" files, a title without "/load.html", and addresses that do not begin with
// listAddressPrefix().
INSTANTIATE_TEST_SUITE_P(
    Addresses, UnsafeItems,
    ::testing::Values(
        UnsafeCase{"UpTwice", listAddressFromTitle(itemTitle("../../x"))},
        UnsafeCase{"TwoLevels", listAddressFromTitle(itemTitle("a/b"))},
        UnsafeCase{"Up", listAddressFromTitle(itemTitle(".."))},
        UnsafeCase{"Dot", listAddressFromTitle(itemTitle("."))},
        UnsafeCase{"EmptyKeyAndSlash", listAddressFromTitle(itemTitle(""))},
        UnsafeCase{"EmptyTitle", listAddressFromTitle("")}, UnsafeCase{"OnlyTxt", listAddressPrefix() + ".txt"},
        UnsafeCase{"OnlyASharedSuffix", listAddressPrefix() + "_1.txt"},
        UnsafeCase{"Dots", listAddressPrefix() + "...txt"},
        UnsafeCase{"Nul", listAddressPrefix() + std::string("a\0b.txt", 7)},
        // List file names that are not ".txt" files: they could name the
        // program's own files in the data folder.
        UnsafeCase{"OwnPage", listAddressPrefix() + "intro.htm"}, UnsafeCase{"AMarker", listAddressPrefix() + "abc_ok"},
        UnsafeCase{"TxtBak", listAddressPrefix() + "abc.txt.bak"},
        UnsafeCase{"NoExtension", listAddressPrefix() + "abc"},
        UnsafeCase{"TitleWithoutLoad", listAddressFromTitle("web" + contentBase().substr(4) + "no.htm")},
        UnsafeCase{"BeforeTheFirstItem", "www"},
        UnsafeCase{"OtherHost", "http://other.example/vostrim1/actu/data_morvane/preload_morvane/abc.txt"},
        UnsafeCase{"PrefixNotAtTheStart", "x" + listAddressPrefix() + "abc.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

class ItemFiles : public WindowFixture {};

TEST_F(ItemFiles, ReferencesInsideTheDataFolder) {
  // "abc_3" separates the full key from the image base. The list file, the marker and the document
  // folder use "abc_3", while the image folder uses "abc".
  const ItemNames n = itemNames(listAddressPrefix() + "abc_3.txt");
  ASSERT_TRUE(n.valid);
  const std::string d = dataPath();
  EXPECT_EQ(listFile(n)->path(), d + "/abc_3.txt");
  EXPECT_EQ(completionMarker(n)->path(), d + "/abc_3_ok");
  EXPECT_EQ(documentFolder(n)->path(), d + "/document_actu/abc_3");
  EXPECT_EQ(localIndexFile(n)->path(), d + "/document_actu/abc_3/index.html");
  EXPECT_EQ(imageFolder(n)->path(), d + "/image_actu/abc");
}

TEST_F(ItemFiles, CompletionFollowsTheMarker) {
  fs::create_directories(dataPath());
  const ItemNames n = itemNames(listAddressPrefix() + "abc.txt");
  EXPECT_FALSE(isComplete(n));
  // The marker is a file named after the key plus "_ok" in the data folder, and isComplete only
  // turns true once that file exists.
  std::ofstream(dataPath() + "/abc_ok") << "\n";
  EXPECT_TRUE(isComplete(n));
  // "abc_1" would look for "abc_1_ok", which does not exist, even though its images live in the
  // same "abc" folder as "abc".
  EXPECT_FALSE(isComplete(itemNames(listAddressPrefix() + "abc_1.txt")));  // shares images, not completion
}

TEST_F(ItemFiles, AnInvalidItemHasNoFilesAndIsNeverComplete) {
  fs::create_directories(dataPath());
  const ItemNames n = itemNames(listAddressFromTitle(itemTitle("../../x")));
  ASSERT_FALSE(n.valid);
  // Files its names would reach if they were used as paths.
  std::ofstream(dataPath() + "/../../x_ok") << "\n";
  std::ofstream(dataPath() + "/../../x.txt") << "\n";
  // Each accessor must answer without throwing: isComplete is false even though the marker it
  // would name exists, and every file reference is null.
  EXPECT_NO_THROW({
    EXPECT_FALSE(isComplete(n));
    EXPECT_EQ(listFile(n), nullptr);
    EXPECT_EQ(completionMarker(n), nullptr);
    EXPECT_EQ(documentFolder(n), nullptr);
    EXPECT_EQ(localIndexFile(n), nullptr);
    EXPECT_EQ(imageFolder(n), nullptr);
  });
  // The invalid item must not have removed or replaced the planted files.
  EXPECT_TRUE(fs::exists(dataPath() + "/../../x_ok"));
  EXPECT_TRUE(fs::exists(dataPath() + "/../../x.txt"));
}

TEST(EntryNames, FieldSevenOfTheEntry) {
  const std::string server = contentBase();
  // entryLocalName keeps the first path part after the item's folder: a file directly under it is
  // returned as is, a deeper path gives its first folder, and nothing after the key gives "".
  EXPECT_EQ(entryLocalName(server + "abc/photo.jpg"), "photo.jpg");
  EXPECT_EQ(entryLocalName(server + "abc/img/photo.jpg"), "img");
  EXPECT_EQ(entryLocalName(server + "abc"), "");
  EXPECT_EQ(entryLocalName(server + "abc/../x"), "");  // ".." is never a local name
}

}  // namespace
}  // namespace morvane::testing
