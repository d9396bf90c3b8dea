#pragma once
// Servers on the loopback interface for tests that talk to a network of their own: a listening socket, and
// a small HTTP server that answers from a table of replies, over plain HTTP and over TLS (with a
// certificate from a CA made for it), and that also works as a proxy tunnelling CONNECT requests to ports
// of this machine.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Listens on 127.0.0.1 at a port the system picks; the socket (or -1) and, through port, its port.
// Connections wait in the backlog until accepted.
int ListenOnLoopback(int* port);

// What the server sends for one path: each piece after its pause, then it closes the connection, or holds
// it open without a word until the server stops.
struct LoopbackReply {
  struct Piece {
    std::chrono::milliseconds pause;
    std::string bytes;
  };
  std::vector<Piece> pieces;
  bool holdOpen = false;
};

// "HTTP/1.1 <status>", the header lines (each ending in CR LF), "Connection: close", a blank line, the body.
std::string HttpResponse(const std::string& status, const std::string& headers, const std::string& body);
// A 200 response whose Content-Length announces the body.
std::string HttpResponseWithLength(const std::string& body);

class LoopbackServer {
 public:
  // Answers each request by its path (the query dropped) from `routes`; other paths get a 404.
  explicit LoopbackServer(std::map<std::string, LoopbackReply> routes);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string Url(const std::string& path) const;
  // The same paths over TLS, on a port of their own.
  std::string SecureUrl(const std::string& path) const;
  // The plain port, which also takes proxy CONNECT requests to ports on 127.0.0.1 or localhost.
  int Port() const { return port_; }
  // The CONNECT tunnels opened so far.
  int TunnelsOpened() const { return tunnels_; }
  // The certificate (PEM) of the CA that signed the TLS port's certificate.
  const std::string& CaPem() const { return caPem_; }

 private:
  class Tls;
  class Stream;
  void AcceptLoop(int listener, bool secure);
  void Serve(int client, bool secure);
  void Tunnel(Stream& client, const std::string& request, const std::string& rest);

  std::map<std::string, LoopbackReply> routes_;
  std::unique_ptr<Tls> tls_;
  std::string caPem_;
  int listener_ = -1;
  int port_ = 0;
  int secureListener_ = -1;
  int securePort_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> tunnels_{0};
  std::mutex connectionsLock_;
  std::vector<std::thread> acceptors_;
  std::vector<std::thread> connections_;
};

}  // namespace testsupport
