// The file search: name classes, the path clean-up examples, trailing
// separators, directory lists and the 300-character limits. The fake platform
// records every path asked about, so the order of the search is visible.
#include <algorithm>
#include <filesystem>
#include <map>

#include "fs/search.h"
#include "fs_fixture.h"

using namespace kvx;
using namespace kvx::test;

namespace {

// Written with slashes; the native form of a path.
std::string nat(std::string s) {
  // The search is given names with slashes but asks and answers in native form, so expected paths
  // pass through here before they are compared.
  std::replace(s.begin(), s.end(), '/', osPathSeparator());
  return s;
}

// Global because the hooks set in SetUp are lambdas without captures. A lookup needs the exact
// string the search builds, so keys are stored in native form.
std::map<std::string, char> g_tree;   // path -> 'f' file, 'd' directory
std::vector<std::string> g_asked;

class Search : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    g_tree.clear();
    g_asked.clear();
    fake_.api.access = [](const char *n) { return g_tree.count(n) ? 0 : -1; };
    fake_.api.fileAttributes = [](const char *n) {
      auto it = g_tree.find(n);
      return it == g_tree.end() ? 0xFFFFFFFFu : it->second == 'd' ? 0x10u : 0x80u;
    };
    // Only this hook records. The access and attribute hooks answer from the same tree silently,
    // so g_asked holds the stat questions alone, in the order they were made.
    fake_.api.stat = [](const char *n, OsStat *st) {
      g_asked.push_back(n);
      auto it = g_tree.find(n);
      if (it == g_tree.end()) return -1;
      *st = OsStat{1000, 1, it->second == 'd'};
      return 0;
    };
    fake_.install();
    block_ = SysGlobals{};
  }
  int search(const char *name, int kind = 1) { return fsSearch(name, kind, result_, &block_); }
  void addFile(const std::string &p) { g_tree[nat(p)] = 'f'; }
  void addDir(const std::string &p) { g_tree[nat(p)] = 'd'; }
  std::vector<std::string> asked(std::initializer_list<const char *> paths) {
    std::vector<std::string> v;
    for (const char *p : paths) v.push_back(nat(p));
    return v;
  }

  FakeSys fake_;
  SysGlobals block_{};
  char result_[kPathMax + 1] = {};
  char list_[1024] = {};
  // The block keeps a pointer to list_, not a copy, so a later call also changes what any other
  // field pointing at list_ sees.
  void setList(const char *l) {
    std::snprintf(list_, sizeof list_, "%s", l);
    block_.installDir = list_;
  }
};

}  // namespace

// Three dots climb two levels, so a/b/c/.../d becomes a/d. A climb above a root is dropped (/../x
// gives /x), while a relative path keeps the surplus: a/../../b gives ../b. A leading ./ survives,
// and an element such as .git is not cancelled by the .. after it.
TEST(PathCleanup, EveryExampleWithEitherSeparator) {
  const struct { const char *in, *out; } cases[] = {
      {"a/b/../c", "a/c"}, {"a/./b", "a/b"},      {"a//b", "a/b"},   {"/../x", "/x"},
      {"../x", "../x"},    {"a/../../b", "../b"}, {"x/y/.../b", "b"}, {".git/../x", ".git/../x"},
      {"a/..", ""},        {"a/b/./../c", "a/c"}, {"./a/./b", "./a/b"}, {"a///b/", "a/b/"},
      {"/a/../..", "/"},   {"a/.", "a/"},         {"../../x", "../../x"}, {"a/b/c/.../d", "a/d"},
  };
  for (char sep : {'\\', '/'}) {
    for (auto c : cases) {
      std::string in = c.in, out = c.out;
      std::replace(in.begin(), in.end(), '/', sep);
      std::replace(out.begin(), out.end(), '/', sep);
      char buf[kPathMax + 1];
      std::snprintf(buf, sizeof buf, "%s", in.c_str());
      fsCleanPath(buf, sep);
      EXPECT_EQ(std::string(buf), out) << in;
    }
  }
}

// At most one separator goes, so a// becomes a/, and a lone separator stays because it is the
// root. The return value is the length of what remains.
TEST(PathCleanup, TrailingSeparator) {
  const struct { const char *in, *out; } cases[] = {
      {"a/", "a"}, {"/", "/"}, {"ab", "ab"}, {"a//", "a/"}, {"", ""}, {"//", "/"},
  };
  for (char sep : {'\\', '/'}) {
    for (auto c : cases) {
      std::string in = c.in, out = c.out;
      std::replace(in.begin(), in.end(), '/', sep);
      std::replace(out.begin(), out.end(), '/', sep);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s", in.c_str());
      EXPECT_EQ(fsRemoveTrailingSeparator(buf, sep), static_cast<int>(out.size())) << in;
      EXPECT_EQ(std::string(buf), out) << in;
    }
  }
}

// The character after the dots decides: ./a is a dot name but .x is plain, and ../a is a parent
// name but ..x is plain. Before a colon a digit counts as well as a letter, as 1:x shows.
TEST(NameClass, DecidedFromTheFirstCharacters) {
  const struct { const char *name; FsNameClass cls; } cases[] = {
      {"kvxmsgs", kNamePlain}, {".x", kNamePlain},  {"..x", kNamePlain},  {"", kNamePlain},
      {"/a", kNameRooted},     {"//s/x", kNameRooted}, {".", kNameDotOrDrive}, {"./a", kNameDotOrDrive},
      {"C:", kNameDotOrDrive}, {"C:x", kNameDotOrDrive}, {"1:x", kNameDotOrDrive},
      {"..", kNameParent},     {"../a", kNameParent},
  };
  for (auto c : cases) {
    EXPECT_EQ(fsNameClass(c.name), c.cls) << c.name;
    EXPECT_EQ(fsNameClass(nat(c.name).c_str()), c.cls) << c.name;
  }
}

TEST_F(Search, DefaultNameInTheInstallDirectoryOnly) {
  setList("C:/inst");
  EXPECT_EQ(search("kvxmsgs"), kFileNotFound);
  EXPECT_EQ(g_asked, asked({"C:/inst/kvxmsgs"}));
  addFile("C:/inst/kvxmsgs");
  EXPECT_EQ(search("kvxmsgs"), kFileExists);
  EXPECT_EQ(std::string(result_), nat("C:/inst/kvxmsgs"));
}

// A lone comma asks once, for the empty element before it, while an empty list asks nothing at
// all. In C:,d/,e:/ the first element joins to C:kvxmsgs, since an added separator would turn it
// into a path from the root of the drive.
TEST_F(Search, ListElementsInOrder) {
  const struct { const char *list; std::vector<const char *> asked; } cases[] = {
      {"C:/a,C:/b", {"C:/a/kvxmsgs", "C:/b/kvxmsgs"}},
      {",C:/a", {"kvxmsgs", "C:/a/kvxmsgs"}},          // empty element: the current directory
      {"C:,d/,e:/", {"C:kvxmsgs", "d/kvxmsgs", "e:/kvxmsgs"}},  // no separator after a colon or slash
      {"C:/a,", {"C:/a/kvxmsgs"}},                     // a final comma adds nothing
      {",", {"kvxmsgs"}},
      {"", {}},
  };
  for (const auto &c : cases) {
    g_asked.clear();
    setList(c.list);
    EXPECT_EQ(search("kvxmsgs"), kFileNotFound) << c.list;
    std::vector<std::string> want;
    for (const char *p : c.asked) want.push_back(nat(p));
    EXPECT_EQ(g_asked, want) << c.list;
    // After a failed list search the result holds the bare name, not the last path tried.
    EXPECT_EQ(std::string(result_), "kvxmsgs");
  }
}

TEST_F(Search, FirstFileWinsAndDirectoriesGive463) {
  setList("C:/a,C:/b,C:/c");
  addDir("C:/a/kvxmsgs");
  // A directory of the right name does not end the search: all three elements are asked, and
  // kFileIsDir comes back only because no later one holds a file.
  EXPECT_EQ(search("kvxmsgs"), kFileIsDir);
  EXPECT_EQ(g_asked.size(), 3u);
  addFile("C:/b/kvxmsgs");
  addFile("C:/c/kvxmsgs");
  EXPECT_EQ(search("kvxmsgs"), kFileExists);
  EXPECT_EQ(std::string(result_), nat("C:/b/kvxmsgs"));
  EXPECT_EQ(search("sub/../kvxmsgs"), kFileExists);   // cleaned before joining
  EXPECT_EQ(std::string(result_), nat("C:/b/kvxmsgs"));
}

TEST_F(Search, NamesThatPointSomewhereAreNotSearched) {
  setList("C:/a");
  const struct { const char *name, *tested; } cases[] = {
      {"/x/kvxmsgs", "/x/kvxmsgs"}, {"C:kvxmsgs", "C:kvxmsgs"},  {"./kvxmsgs", "./kvxmsgs"},
      {"../kvxmsgs", "../kvxmsgs"}, {"C:/inst/./kvxmsgs", "C:/inst/kvxmsgs"},
      {"//server/share/../x", "//server/share/x"}, {"C:/inst/", "C:/inst"}, {"//srv/share/", "//srv/share"},
  };
  for (int kind : {1, 2, 3}) {
    // Every kind gets the same list, so a name wrongly searched for would show up as a question
    // under C:/a, whichever kind is used.
    block_.searchDir2 = block_.searchDir3 = list_;
    for (auto c : cases) {
      g_asked.clear();
      EXPECT_EQ(search(c.name, kind), kFileNotFound) << c.name;
      EXPECT_EQ(g_asked, asked({c.tested})) << c.name;
      // The result is the cleaned name even when nothing is found: C:/inst/ comes back as C:/inst,
      // without its final separator.
      EXPECT_EQ(std::string(result_), nat(c.tested)) << c.name;
    }
  }
  g_asked.clear();
  EXPECT_EQ(search("C:"), kFileIsDir);   // the bare drive form: no system call
  EXPECT_EQ(search("."), kFileIsDir);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(search(".x"), kFileNotFound);   // a dot and a letter is a plain name
  EXPECT_EQ(g_asked, asked({"C:/a/.x"}));
}

// Kinds other than 1 and 3, here 0 and 7, fall back to the list of kind 2.
TEST_F(Search, KindsChooseTheList) {
  char two[] = "D2", three[] = "D3";
  block_.installDir = list_;
  setList("D1");
  block_.searchDir2 = two;
  block_.searchDir3 = three;
  const struct { int kind; const char *asked; } cases[] = {
      {1, "D1/f"}, {2, "D2/f"}, {3, "D3/f"}, {0, "D2/f"}, {7, "D2/f"},
  };
  for (auto c : cases) {
    g_asked.clear();
    search("f", c.kind);
    EXPECT_EQ(g_asked, asked({c.asked})) << c.kind;
  }
  g_asked.clear();
  // A null list differs from an empty one: the name itself is tested once, where an empty list
  // asks nothing.
  block_.searchDir2 = nullptr;   // no list: tested where it points
  search("f", 2);
  EXPECT_EQ(g_asked, asked({"f"}));
}

// A name of 300 characters is refused before any system call, and one of 299 is still asked about.
// The count staying at 1 afterwards shows that names which are empty, or clean up to nothing, make
// no call either.
TEST_F(Search, LengthLimits) {
  std::string name300(300, 'n'), name299(299, 'n');
  EXPECT_EQ(search(name300.c_str(), 2), kFileNotFound);
  EXPECT_TRUE(g_asked.empty());
  EXPECT_EQ(search(name299.c_str(), 2), kFileNotFound);
  EXPECT_EQ(g_asked.size(), 1u);

  EXPECT_EQ(search("a/.."), kFileNotFound);   // cleans up to nothing
  EXPECT_EQ(search(""), kFileNotFound);
  EXPECT_EQ(g_asked.size(), 1u);

  // Elements too long for the join are skipped; the next one is tried.
  std::string longDir(290, 'd'), hugeDir(300, 'h');
  setList((hugeDir + "," + longDir + ",ok").c_str());
  g_asked.clear();
  EXPECT_EQ(search("kvxmsgs"), kFileNotFound);
  EXPECT_EQ(g_asked, asked({"ok/kvxmsgs"}));
  // This is 289 characters. With a separator and the 7 of kvxmsgs the path has 297 and is asked
  // about. One more d makes 298, the same as longDir gives above, and the element is skipped.
  std::string fits(300 - 2 - 7 - 2, 'd');   // with its separator, 2 short of the limit
  setList(fits.c_str());
  g_asked.clear();
  search("kvxmsgs");
  EXPECT_EQ(g_asked.size(), 1u);
  fits += 'd';
  setList(fits.c_str());
  g_asked.clear();
  search("kvxmsgs");
  EXPECT_TRUE(g_asked.empty());
}

// No fake is installed here, so the answers come from the real file system. The directory in a is
// passed over for the file in b, whose list element already ends in a separator.
TEST_F(FsTest, SearchRealDirectories) {
  std::string root = tempDir();
  std::filesystem::create_directories(root + "/a/kvxmsgs");
  std::filesystem::create_directories(root + "/b");
  writeFile(root + "/b", "kvxmsgs", "x");
  std::string list = root + "/a," + root + "/b/";
  SysGlobals block{};
  block.installDir = list.data();
  char result[kPathMax + 1];
  EXPECT_EQ(fsSearch("kvxmsgs", 1, result, &block), kFileExists);
  EXPECT_EQ(std::string(result), nat(root + "/b/kvxmsgs"));
  EXPECT_TRUE(std::filesystem::is_regular_file(result));
  EXPECT_EQ(fsSearch("none", 1, result, &block), kFileNotFound);
  // Assigning to list may move its buffer, so the pointer in the block is taken again from the new
  // contents.
  block.installDir = (list = root + "/a").data();
  EXPECT_EQ(fsSearch("kvxmsgs", 1, result, &block), kFileIsDir);
  // The list now names only a, so finding the file in b shows that the name was tested where it
  // points.
  EXPECT_EQ(fsSearch((root + "/b/./kvxmsgs").c_str(), 1, result, &block), kFileExists);
  EXPECT_EQ(std::string(result), nat(root + "/b/kvxmsgs"));
}
