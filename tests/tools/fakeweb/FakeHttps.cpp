/*
 * Serves HTTPS clients one after another on a single thread: accept, TLS handshake, read the
 * request head, ask the handler, wait out its delay, write the reply and close. The TLS context is
 * made before the thread starts and freed after it is joined. The list of targets is shared with
 * the test under the mutex, while the handler runs on the serving thread without it.
 */
#include "FakeHttps.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace fakeweb {

CFakeHttps::CFakeHttps(std::string certFile, std::string keyFile, Handler handler)
    : cert_(std::move(certFile)), key_(std::move(keyFile)), handler_(std::move(handler))
{
}

CFakeHttps::~CFakeHttps() { Stop(); }

bool CFakeHttps::Start(const std::string& address, uint16_t port, std::string* error)
{
    // a client that gives up (a time-out, a reply too large) closes while the answer is written
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // Stored before the checks, so that Stop frees it on each failure path below.
    ctx_ = ctx;
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert_.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key_.c_str(), SSL_FILETYPE_PEM) != 1) {
        if (error)
            *error = "certificate or key not usable: " + cert_;
        Stop();
        return false;
    }
    if (!server_.Open(SOCK_STREAM, address, port, error)) {
        Stop();
        return false;
    }
    server_.Run([this] { Run(); });
    return true;
}

void CFakeHttps::Stop()
{
    // Joining comes first, because the thread makes its TLS sessions from this context. A second
    // call does no harm: the pointer is null by then, and SSL_CTX_free accepts null.
    server_.Stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    ctx_ = nullptr;
}

std::vector<std::string> CFakeHttps::Targets()
{
    std::lock_guard<std::mutex> lock(m_);
    return targets_;
}

void CFakeHttps::Pause(int ms)
{
    // Sleeps in 10 ms steps, so a long reply delay does not hold up Stop.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!server_.Stopping() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CFakeHttps::Run()
{
    while (!server_.Stopping()) {
        pollfd p{server_.Fd(), POLLIN, 0};
        if (poll(&p, 1, 50) != 1)
            continue;
        int client = accept4(server_.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Without these limits a client that connects and stays silent would block the only
        // thread, and Stop would wait for it forever.
        timeval tv{5, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        Serve(client);
        close(client);
    }
}

void CFakeHttps::Serve(int fd)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {  // e.g. a client that refused the certificate
        SSL_free(ssl);
        return;
    }
    std::string request;
    char buf[2048];
    // Reads until the blank line that ends the head, or until 16384 bytes are reached. A client
    // that closes or times out early still goes on to the handler, with an empty target if no two
    // spaces arrived.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0)
            break;
        request.append(buf, size_t(n));
    }
    // "GET <target> HTTP/1.1"
    size_t a = request.find(' ');
    size_t b = a == std::string::npos ? a : request.find(' ', a + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
    std::string target = b == std::string::npos ? std::string() : request.substr(a + 1, b - a - 1);
    {
        std::lock_guard<std::mutex> lock(m_);
        // Noted before the handler and the delay, so a test sees the request even when its client
        // gives up waiting.
        targets_.push_back(target);
    }
    Reply r = handler_(target);
    Pause(r.delayMs);
    if (!server_.Stopping()) {
        std::string answer = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Error") +
                             "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(r.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + r.body;
        size_t sent = 0;
        while (sent < answer.size()) {
            int n = SSL_write(ssl, answer.data() + sent, int(answer.size() - sent));
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

}  // namespace fakeweb
