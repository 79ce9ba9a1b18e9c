// The network source reads an http:// address through its pull interface:
// byte ranges from a small server on the loopback, a movie whose index sits
// at the end opens through it, and a missing address fails with the
// server's answer as the reason.

#include "mediagraph/FilterGraph.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QFile>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace zevlo;

namespace {

// Serves one byte array under /clip with byte ranges, 404 for anything
// else; one connection at a time, as a plain server would.
class RangeServer {
public:
    // ListenOnLoopback is given port_ to fill in; the serving thread starts only after the socket
    // exists.
    explicit RangeServer(QByteArray body) : body_(std::move(body)) {
        fd_ = test::ListenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~RangeServer() {
        // shutdown makes the blocked accept4 return an error, so serve() returns and join() can
        // finish.
        quit_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Counts requests that carried a Range header; the test reads it to show the reader really
    // asked for ranges.
    std::atomic<int> rangeRequests{0};

private:
    // Reads only up to the blank line that ends the headers and ignores anything after it; a
    // client that closes early still gets an answer to what arrived.
    void serve() {
        while (!quit_) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            answer(c, request);
            ::close(c);
        }
    }
    void answer(int c, const std::string& request) {
        std::string head;
        qint64 from = 0;
        const qint64 size = body_.size();
        // rfind from position 0 matches only at the start, so only a GET for exactly /clip is
        // served.
        if (request.rfind("GET /clip ", 0) != 0) {
            head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(c, head.data(), head.size());
            return;
        }
        const auto range = request.find("Range: bytes=");
        if (range != std::string::npos) {
            // Only the start offset after the 13 characters of "Range: bytes=" is read; the end of
            // the range is ignored and the answer always runs to the end of the body. With a body
            // of 10000 bytes and bytes=4000- the answer is 206 with Content-Length 6000 and
            // Content-Range bytes 4000-9999/10000.
            from = std::stoll(request.substr(range + 13));
            ++rangeRequests;
        }
        // A start past the end is clamped to the size, so the length becomes 0 instead of
        // negative.
        from = std::min(from, size);
        head = std::string(range != std::string::npos ? "HTTP/1.1 206 Partial Content\r\n"
                                                      : "HTTP/1.1 200 OK\r\n") +
               "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n" +
               "Content-Length: " + std::to_string(size - from) + "\r\n";
        if (range != std::string::npos)
            head += "Content-Range: bytes " + std::to_string(from) + "-" +
                    std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!send(c, head.data(), head.size()))
            return;
        send(c, body_.constData() + from, static_cast<std::size_t>(size - from));
    }
    // Repeats partial sends until all bytes are out; MSG_NOSIGNAL makes a closed peer return an
    // error instead of raising SIGPIPE.
    static bool send(int c, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(c, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false; // the reader closed early: it seeks elsewhere
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    QByteArray body_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace

TEST(NetworkReader, ReadsRangesAndOpensAMovieWhoseIndexIsAtTheEnd) {
    RegisterInstalledFilters();
    tools::GeneratorOptions opt;
    opt.output = (test::TestHome() + "/clip.mp4").toStdString();
    opt.vcodec = "h264";
    opt.acodec = "aac";
    opt.width = 176;
    opt.height = 144;
    opt.quiet = true;
    std::string error;
    ASSERT_TRUE(tools::GenerateMedia(opt, error)) << error;
    QFile f(QString::fromStdString(opt.output));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The moov atom comes after mdat, so opening the movie needs data from the end of the file,
    // which only a ranged request can fetch without reading everything first.
    ASSERT_GT(bytes.indexOf("moov"), bytes.indexOf("mdat")) << "the index should be at the end";
    RangeServer server(bytes);

    FilterPtr reader;
    ASSERT_EQ(CoCreateInstance(CLSID_NetworkSource, reader), S_OK);
    ASSERT_EQ(query<IFileSourceFilter>(reader)->Load(server.url("/clip"), nullptr), S_OK);
    auto pull = query<IAsyncReader>(reader->pins()[0]);
    ASSERT_TRUE(pull);
    std::int64_t total = 0, available = 0;
    // Length answers S_OK here because the server takes ranges; the total must be the full byte
    // count.
    EXPECT_EQ(pull->Length(total, available), S_OK) << "a server that takes ranges seeks";
    EXPECT_EQ(total, bytes.size());
    std::vector<std::uint8_t> buf(5000);
    std::int32_t got = 0;
    // Reads 5000 bytes starting 6000 before the end, which a reader only reading from the start
    // could not give without reading the whole file.
    const std::int64_t at = bytes.size() - 6000;
    EXPECT_EQ(pull->SyncRead(at, 5000, buf.data(), got), S_OK);
    EXPECT_EQ(got, 5000);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buf.data()), 5000), bytes.mid(at, 5000));

    auto graph = std::make_shared<CFilterGraph>();
    FilterPtr demux;
    ASSERT_EQ(CoCreateInstance(CLSID_Demultiplexer, demux), S_OK);
    graph->AddFilter(reader, "Network Source");
    graph->AddFilter(demux, "Demultiplexer");
    // Connecting the reader to the demultiplexer lets the demultiplexer parse the movie; its
    // output pins then offer one video and one audio type.
    ASSERT_EQ(graph->ConnectDirect(reader->pins()[0], demux->pins()[0], nullptr), S_OK);
    int video = 0, audio = 0;
    for (const auto& p : demux->pins()) {
        for (const auto& mt : p->mediaTypes()) {
            if (mt.isVideo()) {
                ++video;
                EXPECT_EQ(mt.video.width, 176);
                EXPECT_EQ(mt.video.height, 144);
            }
            audio += mt.isAudio();
        }
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    EXPECT_GE(server.rangeRequests, 1);

    // An address the server does not know: the server's answer is the reason.
    FilterPtr missing, demux2;
    ASSERT_EQ(CoCreateInstance(CLSID_NetworkSource, missing), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Demultiplexer, demux2), S_OK);
    // Load accepts an address the server does not know; the failure only shows when the
    // demultiplexer is connected and reads.
    ASSERT_EQ(query<IFileSourceFilter>(missing)->Load(server.url("/nothing"), nullptr), S_OK);
    auto other = std::make_shared<CFilterGraph>();
    other->AddFilter(missing, "Network Source");
    other->AddFilter(demux2, "Demultiplexer");
    EXPECT_TRUE(FAILED(other->ConnectDirect(missing->pins()[0], demux2->pins()[0], nullptr)));
    std::string why;
    EXPECT_EQ(other->GetErrorText(why), S_OK);
    // The reason is the filter's name in the graph followed by the server's status line.
    EXPECT_EQ(why, "Network Source: Server returned 404 Not Found");
}
