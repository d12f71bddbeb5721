// TLS for the download client: a client session (TLS 1.2 or later) over an
// already connected non-blocking socket, with the server's certificate
// verified against the system's trust store (the library's default paths,
// so SSL_CERT_FILE and SSL_CERT_DIR apply) and its name checked against the
// host the client asked for.
//
// Nothing here blocks or raises alerts: a step that cannot go on returns -1
// and Problem() holds a sentence for the failure report (a certificate that
// does not verify names the library's reason).  A session that ended well
// is remembered per server, so that the next connection to it resumes it
// (a shorter handshake).  Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct ssl_st;

class TlsSession {
 public:
  // A session on fd (not owned) for host (a name or a dotted address) at
  // port.
  TlsSession(int fd, const std::string& host, int port);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Advances the handshake: 1 done, 0 not yet (wait on WantsWrite/readable),
  // -1 failed.
  int Handshake();
  // Bytes taken (0 when it would block), or -1 on failure.
  long Send(const void* bytes, size_t length);
  // Bytes received (0 when none are waiting, or at the end of the stream),
  // or -1 on failure.
  long Receive(void* buffer, size_t size);
  // Sends the closing alert, if the connection still takes it.
  void Close();

  bool Done() const { return handshake_done_; }
  // The peer ended the session properly (its closing alert).
  bool EndOfStream() const { return end_of_stream_; }
  // The last step waits until the socket can be written (else: read).
  bool WantsWrite() const { return wants_write_; }
  // Decrypted bytes wait in the session: no need to wait on the socket.
  bool HasPending() const;
  const std::string& Problem() const { return problem_; }

 private:
  // Classifies a failed library call: 0 to wait, -1 with problem_ set.
  int settle(int rc, const char* what);

  ssl_st* ssl_ = nullptr;
  std::string key_;  // host:port, for the remembered session
  bool handshake_done_ = false;
  bool end_of_stream_ = false;
  bool wants_write_ = false;
  std::string problem_;
};
