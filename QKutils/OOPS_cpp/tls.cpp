/*
 * Wraps one OpenSSL client connection per TlsSession over a socket the caller owns. The
 * constructor takes the process-wide context from client_context and sets the socket, the server
 * name and the name or address to verify. It also offers any remembered session for the same
 * host:port. Handshake, Send and Receive each make one non-blocking library call and pass failures
 * to settle, which turns would-block into 0 and anything else into -1 with problem_ set. The
 * destructor puts the session back into the shared table when the handshake finished and no step
 * failed.
 */
#include "QKutils/OOPS_cpp/tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <map>

namespace {

// One context for the process: the trust store is read once.
SSL_CTX* client_context() {
  // Built on the first call only. A null context is cached too, and each later session then fails
  // in its constructor.
  static SSL_CTX* ctx = [] {
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    if (!c) return c;
    // Certificates are checked against the default trust paths. With SSL_VERIFY_PEER, a
    // certificate that does not verify stops the handshake.
    SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(c);
    SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
    // Partial writes let Send return a short count. The moving-buffer mode lets a retried write
    // come from a different buffer address.
    SSL_CTX_set_mode(c, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return c;
  }();
  return ctx;
}

// The last resumable session of each server (host:port), owned here and
// freed at exit.
struct session_table {
  std::map<std::string, SSL_SESSION*> by_server;
  // Runs at static destruction and frees the one reference the table holds for each server.
  ~session_table() {
    for (auto& [key, session] : by_server) SSL_SESSION_free(session);
  }
};

std::map<std::string, SSL_SESSION*>& sessions() {
  static session_table remembered;
  return remembered.by_server;
}

// Only dotted IPv4 text counts as an address; anything else, IPv6 text included, is treated as a
// host name.
bool is_address(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// Takes the earliest queued library error and clears the rest, so a later call cannot report them.
// When the queue was empty, it falls back to a fixed sentence.
std::string library_error() {
  char text[256] = "";
  const unsigned long e = ERR_get_error();
  if (e != 0) ERR_error_string_n(e, text, sizeof text);
  ERR_clear_error();
  return e != 0 ? text : "the connection ended";
}

}  // namespace

TlsSession::TlsSession(int fd, const std::string& host, int port)
    : key_(host + ":" + std::to_string(port)) {
  SSL_CTX* ctx = client_context();
  ssl_ = ctx ? SSL_new(ctx) : nullptr;
  if (!ssl_) {
    problem_ = "TLS could not be set up: " + library_error();
    return;
  }
  SSL_set_fd(ssl_, fd);
  SSL_set_connect_state(ssl_);
  // An address is matched against the certificate's IP entries and no SNI is sent. A name is sent
  // as SNI and must also match the certificate.
  if (is_address(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl_, host.c_str());
    SSL_set1_host(ssl_, host.c_str());
  }
  auto known = sessions().find(key_);
  // SSL_set_session takes its own reference, so the table keeps its copy.
  if (known != sessions().end()) SSL_set_session(ssl_, known->second);
}

TlsSession::~TlsSession() {
  if (!ssl_) return;
  // Only a verified session that ended without a failure is kept.
  if (handshake_done_ && problem_.empty()) {
    // SSL_get1_session returns a new reference. It either moves into the table, where it replaces
    // and frees the previous one, or it is freed here.
    SSL_SESSION* session = SSL_get1_session(ssl_);
    if (session && SSL_SESSION_is_resumable(session)) {
      SSL_SESSION*& slot = sessions()[key_];
      if (slot) SSL_SESSION_free(slot);
      slot = session;
    } else if (session) {
      SSL_SESSION_free(session);
    }
  }
  SSL_free(ssl_);
}

int TlsSession::settle(int rc, const char* what) {
  const int e = SSL_get_error(ssl_, rc);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    // Records which readiness the caller must wait for. Returning 0 means the call is tried again
    // once the socket is ready.
    wants_write_ = e == SSL_ERROR_WANT_WRITE;
    return 0;
  }
  // The peer's closing alert. From then on, Receive returns 0 without calling the library.
  if (e == SSL_ERROR_ZERO_RETURN) {
    end_of_stream_ = true;
    return 0;
  }
  const long verify = SSL_get_verify_result(ssl_);
  // Before the handshake completes, a verify result other than OK is reported with the
  // certificate's reason rather than the library's error text.
  if (!handshake_done_ && verify != X509_V_OK) {
    problem_ = std::string("the server's certificate was refused: ") +
               X509_verify_cert_error_string(verify);
    ERR_clear_error();
  } else {
    problem_ = std::string(what) + " failed: " + library_error();
  }
  return -1;
}

int TlsSession::Handshake() {
  if (!ssl_) return -1;
  if (handshake_done_) return 1;
  const int rc = SSL_do_handshake(ssl_);
  if (rc == 1) {
    handshake_done_ = true;
    wants_write_ = false;
    return 1;
  }
  const int r = settle(rc, "the TLS handshake");
  // A clean close before the handshake ends is a failure, not a wait.
  if (r == 0 && end_of_stream_) {
    problem_ = "the server closed the connection during the TLS handshake";
    return -1;
  }
  return r;
}

long TlsSession::Send(const void* bytes, size_t length) {
  // A zero length makes no library call and returns 0.
  if (!ssl_ || length == 0) return 0;
  size_t written = 0;
  const int rc = SSL_write_ex(ssl_, bytes, length, &written);
  if (rc == 1) return static_cast<long>(written);
  return settle(rc, "sending over TLS");
}

long TlsSession::Receive(void* buffer, size_t size) {
  if (!ssl_ || end_of_stream_) return 0;
  size_t got = 0;
  const int rc = SSL_read_ex(ssl_, buffer, size, &got);
  if (rc == 1) return static_cast<long>(got);
  return settle(rc, "receiving over TLS");
}

void TlsSession::Close() {
  // Without a finished handshake, nothing is sent.
  if (ssl_ && handshake_done_) SSL_shutdown(ssl_);
}

bool TlsSession::HasPending() const {
  // Counts bytes already decrypted and buffered in the session, which waiting for a readable
  // socket would not reveal.
  return ssl_ && SSL_pending(ssl_) > 0;
}
