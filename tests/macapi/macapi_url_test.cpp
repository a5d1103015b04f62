#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <unistd.h>

static CFURLRef make(const std::string& text, CFURLRef base = nullptr)
{
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithString(kCFAllocatorDefault, string, base);
    CFRelease(string);
    return url;
}

static CFURLRef makeFromPath(const std::string& path, bool isFolder)
{
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
                                                   path.size(), isFolder);
}

// Both take the URL with them.
static std::string textOf(CFURLRef url)
{
    char text[4096];
    if (!url || !CFStringGetCString(CFURLGetString(url), text, sizeof(text), kCFStringEncodingASCII)) {
        return "none";
    }
    CFRelease(url);
    return text;
}

static std::string pathOf(CFURLRef url)
{
    UInt8 path[4096] = "";
    const bool leadsToAFile = url && CFURLGetFileSystemRepresentation(url, true, path, sizeof(path));
    if (url) {
        CFRelease(url);
    }
    return leadsToAFile ? reinterpret_cast<const char*>(path) : "none";
}

TEST(URL, KeepsItsText)
{
    for (const char* text : {
             "http://www.brackenlow.example/",
             "https://user:word@host:8080/a/b;c=d?e=f&g=h+i#part",
             "mailto:help@brackenlow.example",
             "http://[2001:db8::1]/",
             "page%20one.html",
             "a%2Fb%c3%A9",
             "page#part",
             "-_.!~*'();/?:@&=+$,",
         }) {
        EXPECT_EQ(textOf(make(text)), text);
    }
}

TEST(URL, IsNotMadeOfTextThatIsNoUrl)
{
    EXPECT_EQ(make(""), nullptr);
    for (const char* text : {
             "http://a b/",   // a space
             "http://a/\x7f", // delete
             "http://a/\t",          "http://a/\n",   "http://a/\x01",
             "http://a/\"b\"",       "http://a/<b>",  "http://a/b\\c",
             "http://a/b^c",         "http://a/`b`",  "http://a/{b}",
             "http://a/b|c",
             "http://a/caf\xc3\xa9", // escape it first
             "http://a/%",           "http://a/%4",   "http://a/%4g",
             "http://a/%g4",         "http://a/%%41", "%",
             "http://a/#b#c", // a second fragment
         }) {
        EXPECT_EQ(make(text), nullptr) << text;
    }
}

TEST(URL, OfEveryAsciiCharacterHoldsTheLegalOnesOnly)
{
    const std::string legal = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~!*'();/?:@&=+$,[]#";
    for (int letter = 1; letter < 128; letter++) {
        CFURLRef url = make(std::string("x") + static_cast<char>(letter));
        EXPECT_EQ(url != nullptr, legal.find(static_cast<char>(letter)) != legal.npos) << letter;
        if (url) {
            CFRelease(url);
        }
    }
}

TEST(URL, IsNeverPutTogetherFromTwo)
{
    CFURLRef base = make("http://www.brackenlow.example/");
    EXPECT_EQ(make("page", base), nullptr);
    EXPECT_EQ(textOf(make("http://other.example/", base)), "http://other.example/");
    CFRelease(base);
}

TEST(FileURL, LeadsToItsPath)
{
    const struct {
        const char* url;
        const char* path;
    } cases[] = {
        {"file:///Games/Brackenlow", "/Games/Brackenlow"},
        {"file://localhost/Games/Brackenlow", "/Games/Brackenlow"},
        {"FILE://LocalHost/Games", "/Games"},
        {"file:/Games", "/Games"},
        {"file:///Games/", "/Games"}, // a folder
        {"file:///Games//", "/Games"},
        {"file:///", "/"},
        {"file://localhost/", "/"},
        {"/Games/Brackenlow", "/Games/Brackenlow"},
        {"data/levels", "data/levels"},
        {"file:///a%20b/%e2%82%AC/%ff%25/c", "/a b/\xe2\x82\xac/\xff%/c"},
        {"file:///a?query", "/a"},
        {"file:///a#part", "/a"},
        {"file:///a;b", "/a;b"},
        {"file://other.example/a", "none"}, // another machine's
        {"//other.example/a", "none"},
        {"http://www.brackenlow.example/a", "none"},
        {"mailto:help@brackenlow.example", "none"},
        {"files:///a", "none"},
        {"fil:///a", "none"},
        {"file:///a%00b", "none"}, // no path holds a NUL
        {"file:", "none"},
        {"file://", "none"},
        {"file://localhost", "none"},
        {"#part", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathOf(make(c.url)), c.path) << c.url;
    }
}

TEST(FileURL, OfAPathLeadsBackToItWhateverItsBytes)
{
    std::string everyByte = "/";
    for (int byte = 1; byte < 256; byte++) {
        everyByte += static_cast<char>(byte);
    }
    for (const std::string& path : {
             std::string("/"),
             std::string("/Games/Brackenlow 2.app/Contents/Resources"),
             std::string("/100%/50%25/a?b#c;d"),
             std::string("/caf\xc3\xa9"),      // UTF-8
             std::string("/caf\x8e/\xff\xfe"), // none
             everyByte,
         }) {
        for (bool isFolder : {false, true}) {
            EXPECT_EQ(pathOf(makeFromPath(path, isFolder)), path);
        }
    }
}

TEST(FileURL, EndsInASlashWhenItIsAFolders)
{
    EXPECT_EQ(textOf(makeFromPath("/a b/\xff", false)), "file:///a%20b/%FF");
    EXPECT_EQ(textOf(makeFromPath("/a b/\xff", true)), "file:///a%20b/%FF/");
    EXPECT_EQ(textOf(makeFromPath("/a/", true)), "file:///a/");
    EXPECT_EQ(textOf(makeFromPath("/", true)), "file:///");
}

TEST(FileURL, OfARelativePathStartsFromTheWorkingFolder)
{
    char folder[4096];
    ASSERT_TRUE(getcwd(folder, sizeof(folder)));
    EXPECT_EQ(pathOf(makeFromPath("data/levels", true)), folder + std::string("/data/levels"));
}

TEST(FileURL, ThePathAndItsNulHaveToFitTheBuffer)
{
    CFURLRef url = make("file:///ab%20c/");
    for (CFIndex size : {-1, 0, 1, 5}) { // the path has five bytes
        UInt8 buffer[16] = "before";
        EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buffer, size)) << size;
        EXPECT_STREQ(reinterpret_cast<char*>(buffer), "before");
    }
    UInt8 buffer[16] = "before";
    EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, buffer, 6));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "/ab c");
    CFRelease(url);
}

TEST(URL, NullIsAnsweredSafely)
{
    UInt8 buffer[16];
    const UInt8 path[] = "/a\0b";
    CFURLRef url = make("file:///a");
    EXPECT_EQ(CFURLCreateWithString(kCFAllocatorDefault, nullptr, nullptr), nullptr);
    EXPECT_EQ(CFURLGetString(nullptr), nullptr);
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(nullptr, true, buffer, sizeof(buffer)));
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, nullptr, sizeof(buffer)));
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, nullptr, 4, false), nullptr);
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, path, 0, false), nullptr);
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, path, -1, false), nullptr);
    EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, path, 4, false), nullptr); // a NUL inside
    CFRelease(url);
}
