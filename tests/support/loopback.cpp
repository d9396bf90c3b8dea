/*
 * Runs the loopback HTTP server. The constructor builds the TLS material, opens a plain and a TLS
 * listener, and starts one accept thread for each; every accepted connection then gets its own
 * thread running Serve. Serve reads up to the end of the request headers, then either hands a
 * plain CONNECT to Tunnel or looks the path up in the routes and writes the reply pieces. Its
 * loops wait in short steps and check the shared stop flag, which the destructor sets before it
 * joins the threads.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace testsupport {

int ListenOnLoopback(int* port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address has port 0 from its zero initialisation, so the system picks the port, and
  // getsockname reads the chosen one back.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // If any step fails, the socket is closed and *port is left untouched.
    if (listener >= 0) close(listener);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

std::string HttpResponse(const std::string& status, const std::string& headers, const std::string& body) {
  // The headers are inserted as they are; for example, status "200 OK", headers "" and body "hi"
  // give "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhi".
  return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

std::string HttpResponseWithLength(const std::string& body) {
  // For the body "abc", the header sent is "Content-Length: 3".
  return HttpResponse("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

namespace {

using namespace std::chrono_literals;

// How long one wait on a socket lasts before the server looks whether it is being stopped.
constexpr int kPollMs = 20;

int ConnectToLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE. Partial sends move the
    // pointer on and loop, and an error or a zero result gives false.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// A version 3 certificate for `key`, valid from an hour ago for a day, signed by the issuer (or by itself).
Cert MakeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                     const std::vector<std::pair<int, const char*>>& extensions) {
  Cert cert(X509_new());
  // The version field counts from 0, so the value 2 means X.509 version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // notAfter is set 86400 s from now, not from notBefore.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  // With no issuer the certificate names itself as issuer and is self-signed. The same signer goes
  // into the extension context, so key identifiers refer to it.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, signer, cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // The conf call returns null when a value text cannot be parsed. The local extension is freed
    // each round because the certificate keeps its own copy.
    if (!extension) throw std::runtime_error("loopback: bad certificate extension");
    X509_add_ext(cert.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  // The certificate is signed with the issuer's key when one is given, and otherwise with its own
  // key.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) {
    throw std::runtime_error("loopback: certificate not signed");
  }
  return cert;
}

}  // namespace

// The TLS side: a CA made for this server, and a certificate it signed for 127.0.0.1 and localhost.
class LoopbackServer::Tls {
 public:
  Tls() {
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) throw std::runtime_error("loopback: no key");
    Cert ca = MakeCertificate(caKey.get(), "tarv-player test CA", 1, nullptr, nullptr,
                              {{NID_basic_constraints, "critical,CA:TRUE"},
                               {NID_key_usage, "critical,keyCertSign,cRLSign"},
                               {NID_subject_key_identifier, "hash"}});
    Cert server = MakeCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(),
                                  {{NID_basic_constraints, "critical,CA:FALSE"},
                                   {NID_key_usage, "critical,digitalSignature"},
                                   {NID_ext_key_usage, "serverAuth"},
                                   {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                   {NID_subject_key_identifier, "hash"},
                                   {NID_authority_key_identifier, "keyid:always"}});
    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, ca.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(pem, &data);
    // The memory BIO still owns data, so the PEM text is copied before BIO_free.
    caPem.assign(data, static_cast<size_t>(size));
    BIO_free(pem);
    // Serve makes each connection's SSL object from this shared context.
    context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, server.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, serverKey.get()) != 1) {
      throw std::runtime_error("loopback: no TLS context");
    }
  }
  ~Tls() { SSL_CTX_free(context); }

  SSL_CTX* context = nullptr;
  std::string caPem;
};

// One accepted connection, plain or TLS. Reads wait at most kPollMs, so that the caller can look whether
// the server is being stopped.
class LoopbackServer::Stream {
 public:
  Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {
    if (ssl_) SSL_set_fd(ssl_, fd_);
  }
  ~Stream() {
    if (ssl_) {
      // A TLS stream sends its shutdown before it is freed. The socket is closed in every case, so
      // the Stream owns the descriptor.
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    close(fd_);
  }
  int fd() const { return fd_; }

  // The handshake of a TLS connection (nothing to do for a plain one); false when it failed or the
  // server stops.
  bool Open(const std::atomic<bool>& stop) {
    // SSL_accept is retried while it only wants I/O, because reads on the socket time out after
    // kPollMs (set in AcceptLoop). Any other error ends the handshake.
    while (ssl_ && !stop) {
      const int result = SSL_accept(ssl_);
      if (result == 1) return true;
      const int error = SSL_get_error(ssl_, result);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
    }
    // A plain stream skips the loop and succeeds unless stop is already set.
    return !stop;
  }
  // Bytes read (> 0), 0 once the peer closed or failed, -1 when nothing arrived in time.
  ssize_t Read(char* buffer, size_t size) {
    // poll on the socket cannot see bytes already decrypted inside the SSL object, so it is
    // skipped when SSL_pending reports any.
    if (!ssl_ || SSL_pending(ssl_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, kPollMs) <= 0) return -1;
    }
    if (!ssl_) {
      const ssize_t n = recv(fd_, buffer, size, 0);
      // A receive timeout counts as nothing arrived (-1), while errors and an orderly close both
      // become 0.
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : std::max<ssize_t>(n, 0);
    }
    const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
    if (n > 0) return n;
    const int error = SSL_get_error(ssl_, n);
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? -1 : 0;
  }
  bool Write(const std::string& bytes) {
    if (!ssl_) return SendAll(fd_, bytes.data(), bytes.size());
    // An empty piece succeeds without a call.
    return bytes.empty() || SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
  }

 private:
  int fd_;
  SSL* ssl_;
};

LoopbackServer::LoopbackServer(std::map<std::string, LoopbackReply> routes) : routes_(std::move(routes)) {
  // A TLS write to a client that has gone would otherwise end the test binary.
  signal(SIGPIPE, SIG_IGN);
  tls_ = std::make_unique<Tls>();
  caPem_ = tls_->caPem;
  // If a listener fails, its descriptor is -1 and its port stays 0.
  listener_ = ListenOnLoopback(&port_);
  secureListener_ = ListenOnLoopback(&securePort_);
  acceptors_.emplace_back([this] { AcceptLoop(listener_, false); });
  acceptors_.emplace_back([this] { AcceptLoop(secureListener_, true); });
}

LoopbackServer::~LoopbackServer() {
  // Setting stop first lets every loop end soon. Accept threads are joined before connection
  // threads, so no thread is added to connections_ while it is walked.
  stop_ = true;
  for (std::thread& t : acceptors_) t.join();
  for (std::thread& t : connections_) t.join();
  close(listener_);
  close(secureListener_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackServer::SecureUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(securePort_) + path;
}

void LoopbackServer::AcceptLoop(int listener, bool secure) {
  while (!stop_) {
    pollfd p{listener, POLLIN, 0};
    // On a timeout or a poll error the loop returns to check stop.
    if (poll(&p, 1, kPollMs) <= 0) continue;
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    // A read never blocks for long, so that a connection thread always sees the server stop.
    timeval timeout{0, kPollMs * 1000};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Both accept threads append to connections_, which is why the lock is needed.
    std::lock_guard<std::mutex> lock(connectionsLock_);
    connections_.emplace_back([this, client, secure] { Serve(client, secure); });
  }
}

void LoopbackServer::Serve(int client, bool secure) {
  // A TLS connection gets a fresh SSL object, which the Stream frees when Serve returns.
  Stream stream(client, secure ? SSL_new(tls_->context) : nullptr);
  if (!stream.Open(stop_)) return;
  std::string request;
  char buffer[4096];
  size_t end = std::string::npos;
  // A peer close (0) ends the connection, while a timeout (-1) just loops to check stop. Bytes
  // after the blank line stay in request.
  while ((end = request.find("\r\n\r\n")) == std::string::npos && !stop_) {
    const ssize_t n = stream.Read(buffer, sizeof buffer);
    if (n == 0) return;
    if (n > 0) request.append(buffer, static_cast<size_t>(n));
  }
  if (end == std::string::npos) return;
  // Only the plain port treats CONNECT as a proxy request, and bytes after the headers become the
  // tunnel's first upstream data.
  if (!secure && request.rfind("CONNECT ", 0) == 0) {
    Tunnel(stream, request.substr(0, end), request.substr(end + 4));
    return;
  }
  // For example, "GET /a?x=1 HTTP/1.1" gives "/a?x=1", which is then cut at '?' to "/a".
  const size_t start = request.find(' ') + 1;
  std::string path = request.substr(start, request.find(' ', start) - start);
  path = path.substr(0, path.find('?'));
  const auto route = routes_.find(path);
  // The 404 is a single piece with no pause, and its length of 9 matches the body "not found".
  const LoopbackReply notFound{{{0ms, HttpResponse("404 Not Found", "Content-Length: 9\r\n", "not found")}}};
  const LoopbackReply& reply = route != routes_.end() ? route->second : notFound;
  for (const LoopbackReply::Piece& piece : reply.pieces) {
    // The pause is slept in 5 ms steps so that stop is seen quickly; a 12 ms pause sleeps three
    // times, 15 ms in all.
    for (auto waited = 0ms; waited < piece.pause && !stop_; waited += 5ms) std::this_thread::sleep_for(5ms);
    if (stop_ || !stream.Write(piece.bytes)) return;
  }
  while (reply.holdOpen && !stop_) std::this_thread::sleep_for(5ms);
}

// A proxy's tunnel: "CONNECT host:port" to a port of this machine is answered with 200 and then relays
// bytes both ways until either side closes.
void LoopbackServer::Tunnel(Stream& client, const std::string& request, const std::string& rest) {
  const size_t start = request.find(' ') + 1;
  const std::string target = request.substr(start, request.find(' ', start) - start);
  const size_t colon = target.rfind(':');
  const std::string host = target.substr(0, colon);
  // A target with no colon, another host or a failed connect gets a 502.
  const int upstream = colon == std::string::npos || (host != "127.0.0.1" && host != "localhost")
                           ? -1
                           : ConnectToLoopback(std::atoi(target.c_str() + colon + 1));
  if (upstream < 0) {
    client.Write(HttpResponse("502 Bad Gateway", "Content-Length: 0\r\n", ""));
    return;
  }
  // The count rises before the 200 is sent, so a tunnel counts even if relaying fails.
  ++tunnels_;
  if (client.Write("HTTP/1.1 200 Connection established\r\nProxy-Agent: loopback\r\n\r\n") &&
      SendAll(upstream, rest.data(), rest.size())) {
    char buffer[4096];
    pollfd ends[2] = {{client.fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
    bool open = true;
    while (open && !stop_) {
      if (poll(ends, 2, kPollMs) <= 0) continue;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(ends[i].fd, buffer, sizeof buffer, 0);
        // 1 - i selects the other end. A zero or failed recv, which also follows a hang-up or an
        // error, closes the tunnel.
        open = n > 0 && SendAll(ends[1 - i].fd, buffer, static_cast<size_t>(n));
      }
    }
  }
  // Only upstream is closed here, because the client socket belongs to the Stream in Serve.
  close(upstream);
}

}  // namespace testsupport
