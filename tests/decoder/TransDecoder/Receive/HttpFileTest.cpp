// The texts of the HTTP file source without a server: how a name splits, what the requests carry
// and how replies are judged.
#include <gtest/gtest.h>

#include <string>

#include "TransDecoder/Receive/HttpFile.h"

namespace {

// One name and the parts expected of it. When valid is false the five fields after it go
// unchecked, because the loop moves on once the refusal and its reason are confirmed; their empty
// strings only fill the row.
struct NameCase {
    const char* name;
    bool valid;
    const char* host;
    const char* path;
    // The path up to its second separator, not its last: /a/b/c.zolt3 gives /a. With a single
    // separator it is the whole path, so /clip gives /clip.
    const char* directory;
    const char* file;
    bool https;
};

TEST(HttpFileName, SplitsIntoHostPathDirectoryAndFile)
{
    const NameCase cases[] = {
        {"http://host/dir/clip", true, "host", "/dir/clip", "/dir", "clip", false},
        {"http://host/clip", true, "host", "/clip", "/clip", "clip", false},
        {"http://host/", true, "host", "/", "/", "", false},
        {"http://host", true, "host", "", "", "host", false},
        {"HTTP://10.0.0.7/a/b/c.zolt3", true, "10.0.0.7", "/a/b/c.zolt3", "/a", "c.zolt3", false},
        {"http:\\\\host\\dir\\clip", true, "host", "\\dir\\clip", "\\dir", "clip", false},
        {"https://host/x", true, "host", "/x", "/x", "x", true},
        {"HTTPS://host/x", true, "host", "/x", "/x", "x", true},
        {"http:/host/x", false, "", "", "", "", false},
        {"http:///x", false, "", "", "", "", false},
        {"http://ho st/x", false, "", "", "", "", false},
        {"http://host\r\nX: y/x", false, "", "", "", "", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFileName n;
        // Null at the start, so a refusal that fails to set a reason is caught below.
        const char* reason = nullptr;
        ASSERT_EQ(SplitHttpName(c.name, n, &reason), c.valid);
        if (!c.valid) {
            EXPECT_NE(reason, nullptr);
            continue;
        }
        EXPECT_EQ(n.host, c.host);
        EXPECT_EQ(n.path, c.path);
        EXPECT_EQ(n.directory, c.directory);
        EXPECT_EQ(n.file, c.file);
        EXPECT_EQ(n.https, c.https);
    }
}

TEST(HttpFileName, OnlyADirectoryLongerThanTheRootAsksForTheTime)
{
    // These two names give the directories "" and "/", and neither may lead to a time request.
    for (const char* name : {"http://host", "http://host/"}) {
        HttpFileName n;
        const char* reason;
        ASSERT_TRUE(SplitHttpName(name, n, &reason));
        EXPECT_FALSE(n.HasDirectory()) << name;
    }
    HttpFileName n;
    const char* reason;
    ASSERT_TRUE(SplitHttpName("http://host/clip", n, &reason));
    EXPECT_TRUE(n.HasDirectory());
}

TEST(HttpFileRequests, LinesCannotBeSplitByTheName)
{
    HttpFileName n;
    const char* reason;
    // The host may hold neither a blank nor a CR LF, but the path is split off with both still in
    // it, so the functions that build the requests have to escape them.
    ASSERT_TRUE(SplitHttpName("http://host/my dir/a\r\nX-Injected: 1\x7F\xC3\xA9", n, &reason));
    // Only the directory goes into the time request, with qlstime.php appended; the file part does
    // not show up.
    EXPECT_EQ(HttpTimeRequest(n),
              "GET /my%20dir/qlstime.php HTTP/1.1\r\nContent-Type: text/html\r\nHOST: host\r\nConnection: close\r\n\r\n");
    // CR and LF turn into %0D%0A, so X-Injected stays inside the request line instead of becoming
    // a header. The colon and the slashes pass unescaped.
    EXPECT_EQ(HttpPlainRequest(n),
              "GET /my%20dir/a%0D%0AX-Injected:%201%7F%C3%A9 HTTP/1.1\r\nContent-Type: application/octet-stream\r\n"
              "HOST: host\r\nConnection: close\r\n\r\n");
    // a name without a path asks for the root
    ASSERT_TRUE(SplitHttpName("http://host", n, &reason));
    EXPECT_EQ(HttpPlainRequest(n).substr(0, 16), "GET / HTTP/1.1\r\n");
}

struct ReplyCase {
    const char* name;
    std::string reply;
    // Judged apart from timed: with a Content-Length of 30 and 29 body bytes the reply is still
    // incomplete, yet its time can already be read.
    bool complete;
    bool timed;
    // 4294967296 is 2^32, one more than this type holds, so that row expects no time rather than a
    // wrapped 0.
    uint32_t time;
};

TEST(HttpFileReplies, TimeReplyIsCompleteByItsContentLengthAndNamesTheTime)
{
    const ReplyCase cases[] = {
        {"whole", "HTTP/1.1 200 OK\r\nContent-Length: 29\r\n\r\n{\"__servertime\":\"1700000000\"}", true, true,
         1700000000},
        {"body still short", "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n{\"__servertime\":\"1700000000\"}", false,
         true, 1700000000},
        {"no blank after the header yet", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", false, false, 0},
        {"length field in another case is no length", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\n\"12\"", false,
         false, 0},
        {"length only in the body", "HTTP/1.1 200 OK\r\n\r\nContent-Length: 0", false, false, 0},
        {"attribute form", "HTTP/1.1 200 OK\r\nContent-Length:19\r\n\r\n__servertime=\"4242\"", true, true, 4242},
        {"no quotes", "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n__servertime: 42", true, false, 0},
        {"not a number", "HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\n\"__servertime\":\"soon\"", true, false, 0},
        {"above 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\n\"__servertime\":\"4294967296\"", true, false,
         0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpTimeReplyComplete(c.reply.data(), c.reply.size()), c.complete);
        uint32_t t = 0;
        EXPECT_EQ(HttpServerTime(c.reply.data(), c.reply.size(), &t), c.timed);
        if (c.timed) {
            EXPECT_EQ(t, c.time);
        }
    }
}

struct HeadCase {
    const char* name;
    std::string head;
    int status;
    // Wider than 32 bits because 123456789012 must come through whole; 0 stands for a header
    // without a length.
    long long size;
    bool download;
};

TEST(HttpFileReplies, DownloadHeaderGivesStatusSizeAndKind)
{
    const HeadCase cases[] = {
        {"download", "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 123456789012\r\n\r\n",
         200, 123456789012LL, true},
        {"redirect", "HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n", 302, 0, false},
        {"page", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 11\r\n\r\n", 200, 11, false},
        {"no status line", "Content-Length: 99\r\n\r\n", 0, 99, false},
        {"status cut short", "HTTP/1.1 2", 0, 0, false},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReplyHead h = HttpParseReplyHead(c.head.data(), c.head.size());
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.download, c.download);
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";
    EXPECT_EQ(HttpHeaderEnd(reply.data(), reply.size()), reply.size() - 4);
    // The first 20 bytes end inside the line "A: b", before the blank line, and 0 reports that the
    // header is not finished.
    EXPECT_EQ(HttpHeaderEnd(reply.data(), 20), 0u);
}

}  // namespace
