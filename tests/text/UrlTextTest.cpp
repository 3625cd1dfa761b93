#include "text/UrlText.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "platform/HexDigit.h"

namespace tarnwick {
namespace {

// Scheme, user, password, host, port, path.
using Six = std::array<std::string, 6>;

Six Split(std::string_view url) {
  const TUrlParts p = SplitUrl(url);
  return {std::string(p.Scheme), std::string(p.User), std::string(p.Password),
          std::string(p.Host),   std::string(p.Port), std::string(p.Path)};
}

TEST(SplitUrlTest, AbsoluteUrls) {
  EXPECT_EQ(Split("http://joe:secret@www.example.com:8080/dir/page.html?q=1#top"),
            (Six{"http", "joe", "secret", "www.example.com", "8080", "/dir/page.html?q=1#top"}));
  EXPECT_EQ(Split("http://www.example.com"), (Six{"http", "", "", "www.example.com", "", ""}));
  EXPECT_EQ(Split("ftp://files.example.com/"), (Six{"ftp", "", "", "files.example.com", "", "/"}));
  EXPECT_EQ(Split("http://h/a://b"), (Six{"http", "", "", "h", "", "/a://b"}));
  EXPECT_EQ(Split(""), Six{});
}

TEST(SplitUrlTest, LeadingSlashForms) {
  EXPECT_EQ(Split("/index.html"), (Six{"http", "", "", "", "", "/index.html"}));
  EXPECT_EQ(Split("/a@b:c/d"), (Six{"http", "", "", "", "", "/a@b:c/d"}));
  EXPECT_EQ(Split("//host/x"), (Six{"http", "", "", "", "", "/host/x"}));
  EXPECT_EQ(Split("/"), (Six{"http", "", "", "", "", ""}));
}

TEST(SplitUrlTest, HttpColonWithoutSlashes) {
  EXPECT_EQ(Split("http:/x"), (Six{"http", "", "", "", "", "/x"}));
  EXPECT_EQ(Split("http:foo"), (Six{"http", "", "", "", "", "foo"}));
  EXPECT_EQ(Split("HTTP:foo"), (Six{"http", "", "", "", "", "foo"}));
  EXPECT_EQ(Split("http:"), (Six{"http", "", "", "", "", ""}));
  EXPECT_EQ(Split("http:x/y"), (Six{"http", "", "", "", "", "/y"}));
}

TEST(SplitUrlTest, MailtoAndScriptLinks) {
  EXPECT_EQ(Split("mailto:user@host.org"), (Six{"mailto", "user", "", "host.org", "", ""}));
  EXPECT_EQ(Split("MailTo:user@host.org"), (Six{"mailto", "user", "", "host.org", "", ""}));
  EXPECT_EQ(Split("javascript:void(0)"), (Six{"", "", "", "javascript", "void(0)", ""}));
}

TEST(SplitUrlTest, HostFirstAndCredentials) {
  EXPECT_EQ(Split("host.com:8080/p"), (Six{"", "", "", "host.com", "8080", "/p"}));
  EXPECT_EQ(Split("host.com"), (Six{"", "", "", "host.com", "", ""}));
  EXPECT_EQ(Split("user@host:81"), (Six{"", "user", "", "host", "81", ""}));
  EXPECT_EQ(Split("http://user:pw@host/p"), (Six{"http", "user", "pw", "host", "", "/p"}));
  EXPECT_EQ(Split("http://user:@host"), (Six{"http", "user", "", "host", "", ""}));
  EXPECT_EQ(Split("http://user@host:"), (Six{"http", "user", "", "host", "", ""}));
  // The last "@" ends the credentials; the password keeps the earlier "@" and ":".
  EXPECT_EQ(Split("http://a:b@c:d@host/"), (Six{"http", "a", "b@c:d", "host", "", "/"}));
  EXPECT_EQ(Split("http://[::1]:8080/"), (Six{"http", "", "", "[::1]", "8080", "/"}));
}

TEST(ContainsTextTest, CaseRules) {
  EXPECT_EQ(ContainsText("World", "Hello World", true), 7u);
  EXPECT_EQ(ContainsText("world", "Hello World", true), 0u);
  EXPECT_EQ(ContainsText("wORLD", "Hello World", false), 7u);
  EXPECT_EQ(ContainsText("LD", "world", false), 4u);
  EXPECT_EQ(ContainsText("ab", "xabab", true), 2u);
  EXPECT_EQ(ContainsText("ab", "xaBab", false), 2u);
  EXPECT_EQ(ContainsText("abc", "ab", false), 0u);
  EXPECT_EQ(ContainsText("", "abc", true), 0u);
  EXPECT_EQ(ContainsText("", "", false), 0u);
  // Folding is ASCII only: Latin-1 upper and lower A-umlaut stay different.
  EXPECT_EQ(ContainsText("\xC4", "x\xE4", false), 0u);
  EXPECT_EQ(ContainsText("@", "`", false), 0u);
}

TEST(SplitTextTest, PiecesIncludingEmptyOnes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitText("1|0|http://x/|dXNlcg==", '|'), (V{"1", "0", "http://x/", "dXNlcg=="}));
  EXPECT_EQ(SplitText("a,,b", ','), (V{"a", "", "b"}));
  EXPECT_EQ(SplitText("", ','), (V{""}));
  EXPECT_EQ(SplitText("a,", ','), (V{"a", ""}));
  EXPECT_EQ(SplitText(",", ','), (V{"", ""}));
  EXPECT_EQ(SplitText("abc", ','), (V{"abc"}));
}

TEST(PositionTest, LastNthAndDirectory) {
  EXPECT_EQ(LastPos("/", "/a/b/c"), 5u);
  EXPECT_EQ(LastPos("ab", "abab"), 3u);
  EXPECT_EQ(LastPos("/", "page.html"), 0u);
  EXPECT_EQ(LastPos("", "abc"), 0u);

  EXPECT_EQ(NthPos("a", "banana", 1), 2u);
  EXPECT_EQ(NthPos("a", "banana", 3), 6u);
  EXPECT_GT(NthPos("a", "banana", 4), 6u);
  EXPECT_EQ(NthPos("aa", "aaaa", 3), 3u);  // overlapping finds count
  EXPECT_GT(NthPos("aa", "aaaa", 4), 4u);
  EXPECT_GT(NthPos("x", "", 1), 0u);
  EXPECT_GT(NthPos("", "abc", 1), 3u);

  EXPECT_EQ(DirectoryOf("/a/b/c.html"), "/a/b/");
  EXPECT_EQ(DirectoryOf("/dir/"), "/dir/");
  EXPECT_EQ(DirectoryOf("page.html"), "");
  EXPECT_EQ(DirectoryOf(""), "");
}

TEST(Base64Test, EncodeAndRoundTrip) {
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  EXPECT_EQ(Base64Encode("user:password"), "dXNlcjpwYXNzd29yZA==");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode(""), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const std::string bytes = all.substr(all.size() - n);
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << n;
  }
}

TEST(Base64Test, DecodePaddingShortGroupsAndGarbage) {
  EXPECT_EQ(Base64Decode("dXNlcjpwYXNzd29yZA=="), "user:password");
  EXPECT_EQ(Base64Decode("YWI="), "ab");
  EXPECT_EQ(Base64Decode("YWJjZA"), "abcd");
  EXPECT_EQ(Base64Decode("YWI"), "ab");
  EXPECT_EQ(Base64Decode("YWJjY"), "abc");
  EXPECT_EQ(Base64Decode(std::string_view("YWJj\0ZGVm", 9)), "abc");
  EXPECT_EQ(Base64Decode("!!!!"), std::string(3, '\0'));
  // Every short text of awkward bytes decodes without reading past its end.
  for (int c = 0; c < 256; ++c) {
    for (std::size_t len = 1; len <= 6; ++len) {
      const std::string text(len, static_cast<char>(c));
      EXPECT_LE(Base64Decode(text).size(), (len + 3) / 4 * 3);
    }
  }
}

TEST(IntOrZeroTest, ValidAndInvalidText) {
  EXPECT_EQ(IntOrZero("8080"), 8080);
  EXPECT_EQ(IntOrZero("-5"), -5);
  EXPECT_EQ(IntOrZero("+5"), 5);
  EXPECT_EQ(IntOrZero("007"), 7);
  EXPECT_EQ(IntOrZero("2147483647"), INT32_MAX);
  EXPECT_EQ(IntOrZero("-2147483648"), INT32_MIN);
  for (const char* bad : {"", "12a", "2147483648", "-2147483649", " 7", "7 ", "+", "-", "+-5", "--5", "0x10", "1.5"}) {
    EXPECT_EQ(IntOrZero(bad), 0) << '"' << bad << '"';
  }
}

TEST(ParseInt32Test, TellsABadTextFromZeroAndLeavesTheValueAlone) {
  std::int32_t value = 42;
  EXPECT_TRUE(ParseInt32("0", value));
  EXPECT_EQ(0, value);
  EXPECT_TRUE(ParseInt32("-2147483648", value));
  EXPECT_EQ(INT32_MIN, value);
  for (const char* bad : {"", "2147483648", "-2147483649", " 1", "1e3", "9999999999"}) {
    value = 42;
    EXPECT_FALSE(ParseInt32(bad, value)) << '"' << bad << '"';
    EXPECT_EQ(42, value) << '"' << bad << '"';
  }
}

TEST(CharHelpersTest, HexDigits) {
  const std::string digits = "0123456789abcdefABCDEF";
  const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(values[i], HexDigitValue(digits[i])) << digits[i];
  for (const char other : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xFF'}) EXPECT_EQ(-1, HexDigitValue(other));
}

TEST(CharHelpersTest, DigitsAndLowerCase) {
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit('/'));
  EXPECT_FALSE(IsDigit(':'));
  EXPECT_EQ(LowerAscii("MiXeD-123@[Z]\xC4"), "mixed-123@[z]\xC4");
}

}  // namespace
}  // namespace tarnwick
