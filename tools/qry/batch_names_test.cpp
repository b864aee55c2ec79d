#include "tools/qry/batch_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarry::qry {
namespace {

TEST(BatchNamesTest, PageNamesComeFromTheFileOrTheAddress) {
  struct Case {
    std::string source, page;
  };
  const Case cases[] = {
      {"prices.html", "prices"},
      {"/home/ann/saved/Prices 2024.htm", "Prices 2024"},
      {"../up/.hidden.html", ".hidden"},
      {"noextension", "noextension"},
      {"report.2024.final-version", "report.2024.final-version"},
      {"https://example.org/data/prices.aspx?id=3#top", "prices"},
      {"HTTP://example.org/a/b/", "b"},
      {"https://example.org/caf%C3%A9.html", "caf\xC3\xA9"},
      {"https://example.org/a%2F..%2Fb", "a/../b"},  // made safe later
      {"https://ann:secret@example.org:8443/", "example.org"},
      {"https://example.org", "example.org"},
      {"ftp://[::1]:21/", "[::1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageNameOf(c.source), c.page) << c.source;
}

TEST(BatchNamesTest, NamePartsCannotLeaveTheFolderOrHideOrLookLikeOptions) {
  struct Case {
    std::string text, part;
  };
  const Case cases[] = {
      {"prices", "prices"},
      {"Table 1", "Table_1"},
      {"a/../b", "a_.._b"},
      {"..", "x"},
      {"../../etc/passwd", "etc_passwd"},
      {".hidden", "hidden"},
      {"--all", "all"},
      {"a\x1b[2J\nb", "a_2J_b"},
      {"  spaced  out  ", "spaced_out"},
      {"trailing...", "trailing"},
      {"Caf\xE9", "Caf\xC3\xA9"},  // Latin-1 becomes UTF-8
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},
      {"", "x"},
      {"///", "x"},
      {std::string(200, 'a'), std::string(kMaxNamePartBytes, 'a')},
      // Cut to the byte limit on a character's boundary: "a" and 39 "é".
      {"a" + std::string(60, '\xE9'),
       [] {
         std::string cut = "a";
         for (int i = 0; i < 39; ++i) cut += "\xC3\xA9";
         return cut;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeNamePart(c.text, "x"), c.part) << c.text;
}

TEST(BatchNamesTest, ClashesGetSuffixesInTheOrderAsked) {
  BatchNames names(".csv");
  const std::vector<std::pair<std::string, std::string>> asked = {
      {"prices", "Table 1"}, {"prices", "Table 1"}, {"prices", "table_1"},
      {"prices", "Table 1-2"}, {"other", "Table 1"}, {"../prices", "Table/1"},
  };
  std::vector<std::string> given;
  for (const auto& [page, id] : asked) given.push_back(names.Take(page, id));
  EXPECT_EQ(given, (std::vector<std::string>{
                       "prices-Table_1.csv", "prices-Table_1-2.csv",
                       "prices-table_1-3.csv",  // differs in case only
                       "prices-Table_1-2-2.csv",  // its own name was taken by a suffix
                       "other-Table_1.csv", "prices-Table_1-4.csv"}));
}

}  // namespace
}  // namespace quarry::qry
