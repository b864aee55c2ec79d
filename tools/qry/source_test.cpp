#include "tools/qry/source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "web/testing/web_test_environment.h"
#include "web/web_settings.h"

namespace quarry::qry {
namespace {

namespace fs = std::filesystem;

class ReadSourceTest : public quarry::testing::WebTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(ReadSourceTest, ReadsEveryByteUpToTheLimit) {
  const std::string bytes("ab\0\xff\r\ncd", 8);
  SourceText text;
  std::string error;
  ASSERT_TRUE(ReadFileSource(Write("p.html", bytes), &text, &error, 8)) << error;
  EXPECT_EQ(text.bytes, bytes);
  EXPECT_FALSE(text.truncated);

  ASSERT_TRUE(ReadFileSource(Write("e.html", ""), &text, &error, 8));
  EXPECT_EQ(text.bytes, "");
  EXPECT_FALSE(text.truncated);
}

TEST_F(ReadSourceTest, CutsALargerPageAtTheLimit) {
  SourceText text;
  std::string error;
  ASSERT_TRUE(ReadFileSource(Write("big.html", "0123456789"), &text, &error, 9));
  EXPECT_EQ(text.bytes, "012345678");
  EXPECT_TRUE(text.truncated);
  EXPECT_EQ(text.limit, 9u);
}

TEST_F(ReadSourceTest, LocalFilesTakeTheLimitFromTheStore) {
  const std::string page = Write("big.html", "0123456789");
  SourceText text;
  std::string error;
  ASSERT_TRUE(ReadSource(page, WebAccess(), &text, &error)) << error;
  EXPECT_FALSE(text.truncated);
  EXPECT_EQ(text.limit, kDefaultMaxSourceBytes);

  ASSERT_TRUE(store().SetDword(kQuarrySettingsKey, kMaxPageSizeValue, 4));
  ASSERT_TRUE(ReadSource(page, WebAccess(), &text, &error)) << error;
  EXPECT_EQ(text.bytes, "0123");
  EXPECT_TRUE(text.truncated);
  EXPECT_EQ(text.limit, 4u);

  // 0 is no limit anyone means: the default applies.
  ASSERT_TRUE(store().SetDword(kQuarrySettingsKey, kMaxPageSizeValue, 0));
  EXPECT_EQ(PageSizeLimit(), kDefaultMaxSourceBytes);
}

TEST_F(ReadSourceTest, NamesTheSourceAndTheCauseOnFailure) {
  SourceText text;
  std::string error;
  const std::string missing = (dir_ / "missing.html").string();
  EXPECT_FALSE(ReadSource(missing, WebAccess(), &text, &error));
  EXPECT_EQ(error, "cannot read '" + missing + "': No such file or directory");

  EXPECT_FALSE(ReadSource(dir_.string(), WebAccess(), &text, &error));
  EXPECT_EQ(error, "cannot read '" + dir_.string() + "': it is a folder");

  // A pipe nobody writes to would block a plain open forever; both routes
  // refuse it at once.
  const std::string pipe = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(ReadSource(pipe, WebAccess(), &text, &error));
  EXPECT_EQ(error, "cannot read '" + pipe + "': it is not a regular file");
  EXPECT_FALSE(ReadSource("file://" + pipe, WebAccess(), &text, &error));
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;

  // A password in an address never reaches a message.
  EXPECT_FALSE(ReadSource("file://ann:s3cret@localhost/x", WebAccess(), &text, &error));
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
}

TEST(IsWebAddress, KnowsFourSchemesInAnyCaseAndNothingElse) {
  for (const char* address : {"http://h/p", "HTTPS://h", "Ftp://h/f", "file:///tmp/p.html"}) {
    EXPECT_TRUE(IsWebAddress(address)) << address;
  }
  // Local paths, also ones that merely look similar.
  for (const char* path : {"page.html", "/tmp/http://x", "http:/h", "https:x", "gopher://h",
                           "file:/tmp/p", ""}) {
    EXPECT_FALSE(IsWebAddress(path)) << path;
  }
}

TEST(DisplaySource, HidesAPasswordAndEscapesControls) {
  EXPECT_EQ(DisplaySource("https://ann:pa:ss@host/a@b"), "https://ann:***@host/a@b");
  EXPECT_EQ(DisplaySource("ftp://ann@host/f"), "ftp://ann@host/f");
  EXPECT_EQ(DisplaySource("http://host/x?mail=a:b@c"), "http://host/x?mail=a:b@c");
  // A local file name is shown as it is, but for control characters.
  EXPECT_EQ(DisplaySource("a:b@c.html"), "a:b@c.html");
  EXPECT_EQ(DisplaySource("p\x1b[2J.html"), "p\\x1b[2J.html");
}

TEST(DescribeSize, PicksTheLargestExactUnit) {
  EXPECT_EQ(DescribeSize(64u << 20), "64 MiB");
  EXPECT_EQ(DescribeSize(2048), "2 KiB");
  EXPECT_EQ(DescribeSize(1536u << 10), "1536 KiB");
  EXPECT_EQ(DescribeSize(1000), "1000 bytes");
  EXPECT_EQ(DescribeSize(1), "1 byte");
}

}  // namespace
}  // namespace quarry::qry
