#include <gtest/gtest.h>

#include "platform/Platform.h"

TEST(Platform, MessageTextIsWrappedToTheWidth) {
  struct {
    const char* text;
    size_t columns;
    const char* wrapped;
  } cases[] = {
      {"short", 10, "short"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"exactly nine", 7, "exactly\nnine"},
      // A path breaks after a folder, a word without either anywhere.
      {"Cannot open \"/games/quest/Picture/face.png\"", 20,
       "Cannot open\n\"/games/quest/\nPicture/face.png\""},
      {"abcdefghij", 4, "abcd\nefgh\nij"},
      // Characters, not bytes: the accented line fits.
      {"pr\xC3\xA9sente \xC3\xA9t\xC3\xA9", 12, "pr\xC3\xA9sente \xC3\xA9t\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\n\xC3\xA9"},
      // Breaks of the text stay; each line is wrapped by itself.
      {"first line\nsecond line here", 11, "first line\nsecond line\nhere"},
      {"", 5, ""},
      {"a\n\nb", 5, "a\n\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::WrapText(c.text, c.columns), c.wrapped) << c.text;
}
