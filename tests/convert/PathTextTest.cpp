// Paths shown as UTF-8 and UTF-8 text read back as paths: valid text passes
// unchanged, anything else shows as U+FFFD, and names that travel through
// text exactly (WTF-8) come back as the very same UTF-16.

#include "PathText.h"

#include <gtest/gtest.h>

namespace {

// The UTF-8 form of U+FFFD. The expected strings append it once for each rejected unit or byte.
const std::string kFffd = "\xEF\xBF\xBD";

struct Utf16Case {
    const char* what;
    std::u16string utf16;
    std::string shown; // Utf16ToUtf8 for display
    std::string exact; // Utf16ToUtf8 with `exact`
};

// Lets gtest print a case by its name instead of its raw text.
void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.what;
}

class Utf16Text : public testing::TestWithParam<Utf16Case> {};

// The exact form must come back unchanged through Utf8ToUtf16. The lone-surrogate cases are where
// the two forms differ: the shown form gives one replacement per lone unit, while the exact form
// keeps three bytes for it.
TEST_P(Utf16Text, ShownAndExactForms) {
    const Utf16Case& c = GetParam();
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.shown);
    EXPECT_EQ(Utf16ToUtf8(c.utf16, true), c.exact);
    EXPECT_EQ(Utf8ToUtf16(c.exact), c.utf16) << "the exact form must restore every unit";
}

// In LowThenHigh the low unit comes first, so neither unit pairs and each becomes its own
// replacement.
INSTANTIATE_TEST_SUITE_P(
    PathText, Utf16Text,
    testing::Values(Utf16Case{"Ascii", u"kick.its", "kick.its", "kick.its"},
                    Utf16Case{"Greek", u"\u03A9mega.st3", "\xCE\xA9mega.st3", "\xCE\xA9mega.st3"},
                    Utf16Case{"CjkAndEuro", u"\u65E5\u672C\u20AC",
                              "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x82\xAC",
                              "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x82\xAC"},
                    Utf16Case{"SurrogatePair", u"\U0001F3B5.its", "\xF0\x9F\x8E\xB5.its",
                              "\xF0\x9F\x8E\xB5.its"},
                    Utf16Case{"LoneHighSurrogate", std::u16string{u'a', char16_t(0xD800), u'b'},
                              "a" + kFffd + "b",
                              "a\xED\xA0\x80"
                              "b"},
                    Utf16Case{"LoneLowSurrogateAtEnd", std::u16string{u'a', char16_t(0xDC01)},
                              "a" + kFffd, "a\xED\xB0\x81"},
                    Utf16Case{"LowThenHigh", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                              kFffd + kFffd, "\xED\xB0\x80\xED\xA0\x80"}),
    [](const auto& info) { return std::string(info.param.what); });

struct BytesCase {
    const char* what;
    std::string bytes;
    std::string shown;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.what;
}

class InvalidUtf8 : public testing::TestWithParam<BytesCase> {};

TEST_P(InvalidUtf8, ShowsAsReplacement) {
    // ValidUtf8 passes valid text through as is and replaces the rest, as the cases below show.
    EXPECT_EQ(ValidUtf8(GetParam().bytes), GetParam().shown);
}

// In these cases each byte of a rejected sequence gets its own replacement: two for the overlong
// form, three for the encoded surrogate, four for the value beyond Unicode.
INSTANTIATE_TEST_SUITE_P(
    PathText, InvalidUtf8,
    testing::Values(BytesCase{"Valid", "\xCE\xA9 \xE2\x82\xAC", "\xCE\xA9 \xE2\x82\xAC"},
                    BytesCase{"StrayBytes",
                              "a\xFF\xFE"
                              "b",
                              "a" + kFffd + kFffd + "b"},
                    BytesCase{"LoneContinuation", "\x80x", kFffd + "x"},
                    BytesCase{"Overlong", "\xC0\xAF", kFffd + kFffd},
                    BytesCase{"Truncated", "\xE2\x82", kFffd + kFffd},
                    BytesCase{"EncodedSurrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                    BytesCase{"BeyondUnicode", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(PathText, InvalidUtf8BecomesReplacementInUtf16) {
    // The same rule applies when decoding to UTF-16: the stray byte and each byte of the truncated
    // sequence become one U+FFFD unit each.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
}

TEST(PathText, PathsRoundTrip) {
    for (const char* text : {"kick.its", "\xCE\xA9mega/\xE6\x97\xA5\xE6\x9C\xAC.st3",
                             "\xE2\x82\xAC"
                             "uro.st3"}) {
        SCOPED_TRACE(text);
        // Text turned into a path must come back as the same text, including a name with a
        // directory separator inside it.
        const std::filesystem::path path = Utf8ToPath(text);
        EXPECT_EQ(PathToUtf8(path), text);
#ifdef _WIN32
        // The system's form is UTF-16, not the ANSI code page.
        EXPECT_EQ(
            path.native(),
            std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text))).native());
#else
        // On POSIX the native form is the UTF-8 bytes themselves.
        EXPECT_EQ(path.native(), text);
#endif
    }
}

#ifndef _WIN32
TEST(PathText, PosixBytesStayTheName) {
    // Shown with a replacement, but the path itself keeps its bytes.
    const std::filesystem::path path = Utf8ToPath("a\xFF.its");
    // The byte that cannot be shown stays in the native name, so the file can still be opened,
    // while PathToUtf8 shows a replacement for it.
    EXPECT_EQ(path.native(), "a\xFF.its");
    EXPECT_EQ(PathToUtf8(path), "a" + kFffd + ".its");
}
#endif

} // namespace
