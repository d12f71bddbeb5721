#include "QKutils/OOPS_cpp/http.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QKutils/Files/error_text.h"
#include "QKutils/GenC/qk_alert.h"
#include "QKutils/GenC/qk_log.h"
#include "QKutils/GenH/qk_contact.h"
#include "QKutils/GenH/qk_string.h"

ALERT_UNIT("QKutils/OOPS_cpp/http");

net_state_t net_state;

void net_set_proxy(const std::string& host, const std::string& port_text, int port) {
  net_state.proxy_host = host;
  net_state.proxy_port_text = port_text;
  net_state.proxy_port = port;
}

void net_set_clock(double (*clock)()) {
  net_state.clock = clock;
}

double net_now() {
  return net_state.clock ? net_state.clock() : 0.0;
}

bool net_proxy_used() {
  return !net_state.proxy_host.empty() && net_state.proxy_port != 0;
}

std::string net_user_agent() {
  std::string_view version = program_version_text;
  if (version.size() > 4) version.remove_prefix(version.size() - 4);
  return "Installer-LIN/" + std::string(version);
}

// Appends c as "%XX".
static void append_escaped(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 15];
}

std::string net_escape_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += "%20";
    } else if (c < 0x20 || c == 0x7f || c == '%' || c == '?' || c == '#') {
      append_escaped(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

static bool is_host_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

static bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

static bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

std::string net_target::authority() const {
  const bool default_port = port == (tls ? 443 : 80);
  if (default_port) return host;
  std::string a = host;
  a += ':';
  a += std::to_string(port);
  return a;
}

std::string net_target::origin() const {
  std::string o = tls ? "https://" : "http://";
  o += authority();
  return o;
}

bool net_split_server(const std::string& server, std::string& host, int& port) {
  size_t colon = server.rfind(':');
  host = server.substr(0, colon);
  port = 80;
  if (colon == std::string::npos) return true;
  std::string_view digits = std::string_view(server).substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  port = parse_decimal(digits);
  return port >= 1 && port <= 65535;
}

bool net_parse_server(const std::string& server, net_target& target) {
  target = net_target{};
  std::string rest = server;
  if (istarts_with(rest, "https://")) {
    target.tls = true;
    rest.erase(0, 8);
  }
  if (!net_split_server(rest, target.host, target.port)) return false;
  if (target.tls && rest.find(':') == std::string::npos) target.port = 443;
  return !target.host.empty() && std::all_of(target.host.begin(), target.host.end(), is_host_byte);
}

// A Location's bytes as a request target: blanks, control and non-ASCII
// bytes escaped (servers send them raw now and then), the fragment dropped.
static std::string location_target(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '#') break;
    if (c <= 0x20 || c >= 0x7f) {
      append_escaped(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

bool net_resolve_location(const net_target& from, std::string_view location, net_target& to) {
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) {
    location.remove_prefix(1);
  }
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t')) {
    location.remove_suffix(1);
  }
  if (location.empty()) return false;
  to = from;
  std::string_view rest;
  if (istarts_with(location, "http://") || istarts_with(location, "https://")) {
    to.tls = istarts_with(location, "https://");
    rest = location.substr(to.tls ? 8 : 7);
  } else if (starts_with(location, "//")) {
    rest = location.substr(2);
  } else if (location.front() == '/') {
    to.path = location_target(location);
    return true;
  } else {
    // A relative reference; another scheme ("ftp:", "file:") is refused.
    const size_t colon = location.find(':'), slash = location.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
      return false;
    }
    std::string base = from.path.substr(0, from.path.find('?'));
    base.erase(base.rfind('/') + 1);
    to.path = base + location_target(location);
    return true;
  }
  if (from.tls && !to.tls) return false;  // never from HTTPS back to HTTP
  const size_t path_at = rest.find_first_of("/?#");
  const std::string authority(rest.substr(0, path_at));
  if (authority.find('@') != std::string::npos) return false;  // no user names
  net_target parsed;
  if (!net_parse_server((to.tls ? "https://" : "") + authority, parsed)) return false;
  to.host = parsed.host;
  to.port = parsed.port;
  to.path = path_at == std::string_view::npos ? "/" : location_target(rest.substr(path_at));
  if (to.path.front() != '/') to.path.insert(to.path.begin(), '/');
  return true;
}

// Text from a server for a message: control bytes become "?" and it stops at
// limit bytes, so that an answer reads as one short line in the window's
// alert as on the terminal (where the output's own escaping applies too).
static std::string shown_text(std::string_view text, size_t limit = 200) {
  std::string out(text.substr(0, limit));
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) ch = '?';
  }
  if (text.size() > limit) out.append("...");
  return out;
}

// The value of a length header: leading blanks, an optional sign, then the
// leading digits; saturates instead of overflowing.
static int64_t parse_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // Below the cap, value * 10 + 9 still fits in 64 bits.
  constexpr int64_t cap = INT64_MAX / 10;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value >= cap ? cap : std::min<int64_t>(value * 10 + (text[i] - '0'), cap);
  }
  return negative ? -value : value;
}

// One receive buffer for every download: each step receives into it and
// hands the bytes on at once.  Never zero-filled.
static char receive_buffer[net_receive_limit];

static bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DownloadObject::DownloadObject(const std::string& server, int port, const std::string& path,
                               const header_map& request_headers, const std::string& destination)
    : destination_(base_prefix + destination), last_activity_(net_now()) {
  target_.host = server;
  target_.port = port;
  target_.path = net_escape_path(path);
  connect_to(server, port);
  if (socket_) queue_request(target_.path, request_headers, net_proxy_used());
}

DownloadObject::DownloadObject(const net_target& target, const header_map& request_headers,
                               const std::string& destination)
    : target_(target), destination_(base_prefix + destination), last_activity_(net_now()) {
  connect_to(target.host, target.port);
  if (!socket_) return;
  const bool proxy = net_proxy_used();
  if (target.tls) {
    tls_host_ = target.host;
    if (proxy) {
      const std::string where = target.host + ":" + std::to_string(target.port);
      tunnel_request_ = "CONNECT " + where + " HTTP/1.1\r\nHost: " + where + "\r\n";
      auto agent = request_headers.find("User-agent");
      if (agent != request_headers.end())
        tunnel_request_ += "User-agent: " + agent->second + "\r\n";
      tunnel_request_ += "\r\n";
      tunnel_ = true;
    }
  }
  // Through a tunnel the request is the server's own, as without a proxy.
  queue_request(target.path, request_headers, proxy && !target.tls);
}

DownloadObject::DownloadObject(std::unique_ptr<NetSocket> socket, const std::string& path,
                               const header_map& request_headers, const std::string& destination)
    : socket_(std::move(socket)),
      status_(-1),
      destination_(base_prefix + destination),
      last_activity_(net_now()) {
  target_.path = net_escape_path(path);
  auto host = request_headers.find("Host");
  if (host != request_headers.end()) target_.host = host->second;
  queue_request(target_.path, request_headers, net_proxy_used());
}

DownloadObject::~DownloadObject() {
  if (part_fd_ < 0) return;
  if (bytes_written_ > 0) save_validator();  // a partial file to continue later
  close(part_fd_);
}

// Saves the validator that pairs with the partial file.  Small downloads
// that end at once never need it, so it is written only once the partial
// file holds net_validator_bytes, or when a download stops unfinished.
void DownloadObject::save_validator() {
  if (pending_validator_.empty()) return;
  write_file_atomic(destination_ + ".tag", pending_validator_, false);
  pending_validator_.clear();
}

// Resolves the host (or the proxy) and starts connecting; a look-up failure
// leaves no socket and error 20011.
void DownloadObject::connect_to(const std::string& host, int port) {
  const bool proxy = net_proxy_used();
  const int connect_port = proxy ? net_state.proxy_port : port;
  uint32_t address = 0;
  if (connect_port >= 1 && connect_port <= 65535) {
    address = ResolveHost(proxy ? net_state.proxy_host : host);
  }
  if (address == 0) {
    qk_log() << "Translated server " << host << " to IP addy: 0.0.0.0 and port = " << port << "\n";
    error_ = net_err_unknown_host;
    return;
  }
  status_ = -1;
  socket_ = std::make_unique<NetSocket>(0);
  socket_->Connect(address, static_cast<uint16_t>(connect_port));
}

// The request target is already escaped.
void DownloadObject::queue_request(const std::string& target, const header_map& request_headers,
                                   bool proxy) {
  outgoing_ = "GET ";
  if (proxy) {
    auto host = request_headers.find("Host");
    outgoing_ += "http://" + (host == request_headers.end() ? std::string() : host->second);
  }
  outgoing_ += target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request_headers) outgoing_ += name + ": " + value + "\r\n";
  outgoing_ += "\r\n";
}

void DownloadObject::SetResumable(const net_resume& resume) {
  resumable_ = true;
  resume_ = resume;
}

void DownloadObject::Refuse(const std::string& why) {
  problem_ = why;
  fail(net_err_protocol);
}

void DownloadObject::fail(int err) {
  if (error_ == 0) error_ = err;
  if (socket_) socket_->Shutdown();
}

void DownloadObject::Pump() {
  if (!socket_ || error_ != 0) return;
  if (socket_->PollState() != sock_connected) return;
  if (tunnel_ && !tunnel_open_ && !pump_tunnel()) return;
  if (!tls_host_.empty() && !pump_handshake()) return;
  pump_connected();
  // A closed or failed connection keeps its file until net_check judges it.
}

// Asks the proxy for a tunnel to the server; true once it stands.
bool DownloadObject::pump_tunnel() {
  if (!tunnel_request_.empty() && tunnel_reply_.empty()) {
    const long sent = socket_->Send(tunnel_request_.data(), tunnel_request_.size());
    if (sent < 0) return false;
    tunnel_request_.erase(0, static_cast<size_t>(sent));
    if (!tunnel_request_.empty()) return false;
    tunnel_reply_ = " ";  // marks the request as sent
  }
  // Byte by byte up to the empty line: what follows belongs to TLS.
  char c = 0;
  for (int i = 0; i < 4096; ++i) {
    const long got = socket_->Receive(&c, 1);
    if (got <= 0) {
      if (socket_->EndOfStream()) Refuse("the proxy closed the connection before the tunnel");
      return false;
    }
    tunnel_reply_ += c;
    if (tunnel_reply_.size() > net_header_limit) {
      Refuse("the proxy's answer is too long");
      return false;
    }
    if (!ends_with(tunnel_reply_, "\r\n\r\n")) continue;
    const std::string line = tunnel_reply_.substr(1, tunnel_reply_.find("\r\n") - 1);
    const int status = line.size() >= 12 && starts_with(line, "HTTP/")
                           ? parse_decimal(std::string_view(line).substr(9, 3))
                           : 0;
    if (status < 200 || status > 299) {
      std::string why = "the proxy refused the tunnel: ";
      Refuse(why.append(shown_text(line)));
      return false;
    }
    tunnel_open_ = true;
    return true;
  }
  return false;
}

// Advances the TLS handshake; true once it is done.
bool DownloadObject::pump_handshake() {
  if (!tls_) tls_ = std::make_unique<TlsSession>(socket_->Descriptor(), tls_host_, target_.port);
  const int r = tls_->Handshake();
  if (r < 0) Refuse(tls_->Problem());
  return r > 0;
}

long DownloadObject::send_bytes(const char* data, size_t size) {
  if (!tls_) return socket_->Send(data, size);
  const long sent = tls_->Send(data, size);
  if (sent < 0) Refuse(tls_->Problem());
  return sent;
}

// Receives at most size bytes; 0 when none wait; -1 on failure.  Sets
// ended_ when the peer has ended the stream.
long DownloadObject::receive_bytes(char* buffer, size_t size) {
  if (!tls_) {
    const long got = socket_->Receive(buffer, size);
    if (got == 0 && socket_->EndOfStream()) ended_ = true;
    return got;
  }
  size_t total = 0;
  while (total < size) {
    const long got = tls_->Receive(buffer + total, size - total);
    if (got < 0) {
      Refuse(tls_->Problem());
      return -1;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  if (total == 0 && tls_->EndOfStream()) ended_ = true;
  return static_cast<long>(total);
}

void DownloadObject::pump_connected() {
  if (!outgoing_.empty()) {
    const long sent = send_bytes(outgoing_.data(), outgoing_.size());
    if (sent < 0) return;
    outgoing_.erase(0, static_cast<size_t>(sent));
  }
  const long got = receive_bytes(receive_buffer, net_receive_limit);
  if (got <= 0) return;
  const size_t size = static_cast<size_t>(got);
  if (headers_complete_) {
    take_body(receive_buffer, size);
    return;
  }
  incoming_.append(receive_buffer, size);
  if (!parse_header_lines()) return;
  last_activity_ = net_now();  // the header block is progress
  if (IsRedirect() || error_ != 0) return;
  std::string rest;
  rest.swap(incoming_);
  take_body(rest.data(), rest.size());
}

// Whether a body of this many bytes passes the download's limit.
bool DownloadObject::over_limit(int64_t body_bytes) const {
  return max_bytes_ != 0 && body_bytes > 0 && static_cast<uint64_t>(body_bytes) > max_bytes_;
}

// Body bytes (maybe none, right after the header block); a body that has
// reached its length closes the connection.
void DownloadObject::take_body(const char* data, size_t size) {
  if (chunked_) {
    take_chunked(data, size);
    return;
  }
  write_body(data, size);
  if (content_length_ != -1 && bytes_written_ >= content_length_ && error_ == 0) {
    socket_->Shutdown();
  }
}

static bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The size of a chunk-size line ("1a3f", maybe ";extension"); -1 when bad.
static int64_t chunk_size(std::string_view line) {
  size_t i = 0;
  int64_t size = 0;
  for (; i < line.size() && is_hex(line[i]); ++i) {
    if (size > (int64_t{1} << 56)) return -1;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
    size = size * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (i == 0) return -1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i == line.size() || line[i] == ';' ? size : -1;
}

// Decodes chunked transfer coding; the chunks' data goes to write_body.
void DownloadObject::take_chunked(const char* data, size_t size) {
  size_t i = 0;
  while (i < size && chunk_state_ != 4 && error_ == 0) {
    if (chunk_state_ == 1) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(chunk_left_, int64_t(size - i)));
      write_body(data + i, n);
      i += n;
      chunk_left_ -= static_cast<int64_t>(n);
      if (chunk_left_ == 0) chunk_state_ = 2;
      continue;
    }
    const void* nl = std::memchr(data + i, '\n', size - i);
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data) : size;
    chunk_line_.append(data + i, end - i);
    if (chunk_line_.size() > 4096) {
      Refuse("a chunked body with a line of more than 4096 bytes");
      return;
    }
    if (!nl) return;
    i = end + 1;
    if (!chunk_line_.empty() && chunk_line_.back() == '\r') chunk_line_.pop_back();
    std::string line;
    line.swap(chunk_line_);
    if (chunk_state_ == 0) {
      const int64_t n = chunk_size(line);
      if (n < 0) {
        Refuse("a chunked body with a bad chunk size");
        return;
      }
      chunk_left_ = n;
      chunk_state_ = n == 0 ? 3 : 1;
    } else if (chunk_state_ == 2) {
      if (!line.empty()) {
        Refuse("a chunked body whose chunk is longer than its size");
        return;
      }
      chunk_state_ = 0;
    } else if (line.empty()) {
      chunk_state_ = 4;  // trailer lines are skipped
    }
  }
  if (chunk_state_ == 4 && error_ == 0) socket_->Shutdown();
}

// Hands body bytes to the file.  The time-out restarts only after each
// further net_progress_bytes, so a trickle of bytes does not keep the
// download alive.
void DownloadObject::write_body(const char* data, size_t size) {
  if (size == 0) return;
  const int64_t total = bytes_written_ + static_cast<int64_t>(size);
  if (over_limit(resumed_from_ + total)) {
    fail(EFBIG);
    return;
  }
  bytes_written_ = total;
  if (bytes_written_ - progress_mark_ >= net_progress_bytes) {
    last_activity_ = net_now();
    progress_mark_ = bytes_written_;
  }
  int err = 0;
  if (part_fd_ >= 0) {
    if (bytes_written_ >= net_validator_bytes) save_validator();
    for (size_t done = 0; done < size && err == 0;) {
      const ssize_t n = ::write(part_fd_, data + done, size - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        err = errno;
      } else if (n == 0) {
        err = ENOSPC;
      }
    }
  } else if (file_open_) {
    err = file_.write(data, size);
  }
  if (err != 0) fail(err);
}

// Takes the complete lines of the header block from the front of incoming.
// Returns whether the block has ended.
bool DownloadObject::parse_header_lines() {
  size_t pos = 0;
  while (!headers_complete_ && incoming_.size() - pos >= 2) {
    size_t end = incoming_.find("\r\n", pos);
    if (end == std::string::npos) break;
    std::string_view line(incoming_.data() + pos, end - pos);
    pos = end + 2;
    if (!line.empty()) {
      take_header_line(line);
    } else if (status_ > 199) {
      end_header_block();
    }
    // An empty line after an interim (1xx) response only ends that response;
    // the final one follows.
  }
  incoming_.erase(0, pos);
  header_bytes_ += pos;
  if (!headers_complete_ && header_bytes_ + incoming_.size() > net_header_limit) {
    socket_->Shutdown();  // no real server sends such a header block
  }
  return headers_complete_;
}

void DownloadObject::take_header_line(std::string_view line) {
  if (starts_with(line, "HTTP/") && line.size() > 13) {
    status_ = parse_decimal(line.substr(9, 3));
    reason_ = shown_text(line.substr(13));
    // An interim response's headers are not the final response's.
    response_headers_.clear();
    return;
  }
  size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return;
  // emplace keeps the first value of a repeated name
  response_headers_.emplace(std::string(line.substr(0, colon)),
                            std::string(line.substr(colon + 2)));
}

const std::string* DownloadObject::Header(std::string_view name) const {
  auto exact = response_headers_.find(std::string(name));
  if (exact != response_headers_.end()) return &exact->second;
  for (const auto& [key, value] : response_headers_) {
    if (iequals(key, name)) return &value;
  }
  return nullptr;
}

bool DownloadObject::IsRedirect() const {
  return headers_complete_ && is_redirect_status(status_) && Header("Location") != nullptr;
}

// The start of a 206 answer's Content-Range ("bytes 100-199/200"); -1 when
// it has none or another form.
static int64_t range_start(const std::string* value) {
  if (!value || !istarts_with(*value, "bytes ")) return -1;
  std::string_view rest = std::string_view(*value).substr(6);
  if (rest.empty() || rest[0] < '0' || rest[0] > '9') return -1;
  return parse_length(rest);
}

// The validator a resumed request can send in If-Range: a strong ETag, else
// the Last-Modified date; empty without either.
static std::string validator_of(const DownloadObject& d) {
  const std::string* tag = d.Header("ETag");
  if (tag && !tag->empty() && !starts_with(*tag, "W/")) return *tag;
  const std::string* date = d.Header("Last-Modified");
  return date ? *date : std::string();
}

void DownloadObject::end_header_block() {
  headers_complete_ = true;
  if (IsRedirect()) return;  // net_check follows it; its body is not needed
  const std::string* coding = Header("Transfer-Encoding");
  const std::string* length = Header("Content-Length");
  if (coding && coding->find("chunked") != std::string::npos) {
    chunked_ = true;
  } else if (length) {
    content_length_ = parse_length(*length);
  } else {
    close_delimited_ = true;
  }
  const bool good = status_ >= 200 && status_ <= 299;
  const bool range_asked = resumable_ && resume_.offset > 0;
  if (status_ == 206 && !range_asked) {
    Refuse("a partial answer to a request for the whole file");
    return;
  }
  if (status_ == 206) {
    if (range_start(Header("Content-Range")) != resume_.offset) {
      net_forget_partial(destination_);
      Refuse("a partial answer that does not continue the file");
      return;
    }
    resumed_from_ = resume_.offset;
  }
  // The partial file reaches the file's end or beyond it (a run stopped just
  // before its commit, or bytes that never belonged to the file): the next
  // attempt starts over instead of asking for the same range again.
  if (range_asked && status_ == 416) net_forget_partial(destination_);
  if (over_limit(content_length_ + resumed_from_)) {
    fail(EFBIG);  // refused before a byte of it is written
    return;
  }
  if (!good) return;  // the body is read (for the report) but not kept
  const int err = open_destination();
  if (err != 0) fail(err);
}

// Opens the file the body goes to: the writer's temporary, or the partial
// file of a resumable download (cut to where it continues).
int DownloadObject::open_destination() {
  if (!resumable_) {
    const int err = file_.open(destination_);
    file_open_ = err == 0;
    return err;
  }
  const std::string validator = validator_of(*this);
  if (!resume_.validator.empty() && (resumed_from_ == 0 || validator != resume_.validator)) {
    const std::string tag = destination_ + ".tag";
    ::unlink(tag.c_str());  // it belongs to the content being replaced
  }
  // Written once the partial file is worth keeping (save_validator).
  if (validator.size() <= 1000 && (resumed_from_ == 0 || validator != resume_.validator)) {
    pending_validator_ = validator;
  }
  const std::string part = destination_ + ".part";
  // Whatever lies at that name is outside input: a link is not followed and
  // a FIFO or device is refused rather than waited on.
  part_fd_ = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (part_fd_ < 0) return errno;
  struct stat st {};
  if (fstat(part_fd_, &st) != 0 || !S_ISREG(st.st_mode)) return err_not_regular;
  if (ftruncate(part_fd_, resumed_from_) != 0 || lseek(part_fd_, resumed_from_, SEEK_SET) < 0) {
    return errno;
  }
  return 0;
}

int DownloadObject::Commit() {
  int err = ENOENT;
  if (part_fd_ >= 0) {
    err = ::close(part_fd_) == 0 ? 0 : errno;
    part_fd_ = -1;
    const std::string part = destination_ + ".part", tag = destination_ + ".tag";
    if (err == 0 && ::rename(part.c_str(), destination_.c_str()) != 0) err = errno;
    if (err == 0) ::unlink(tag.c_str());
  } else if (file_open_) {
    err = file_.commit(false);
  }
  file_open_ = false;
  if (err != 0) error_ = err;
  return err;
}

bool DownloadObject::IsDone() const {
  return socket_ && socket_->State() == sock_closed;
}

bool DownloadObject::IsComplete() const {
  if (chunked_) return chunk_state_ == 4;
  if (close_delimited_) return ended_;
  return content_length_ == bytes_written_;
}

bool DownloadObject::IsErr() const {
  return error_ != 0 || !socket_ || socket_->State() == sock_error;
}

int DownloadObject::GetStat() const {
  if (!socket_) return 0;
  switch (socket_->State()) {
    case sock_connecting:
      return 1;
    case sock_error:
      return 2;
    case sock_closed:
      return 3;
    default:
      if (!outgoing_.empty()) return 4;
      return headers_complete_ ? 5 : 6;
  }
}

int DownloadObject::GetOSErr() const {
  if (error_ != 0) return error_;
  return socket_ ? socket_->OSError() : net_err_no_connection;
}

std::string DownloadObject::Problem() const {
  if (!problem_.empty()) return problem_;
  if (error_ == net_err_unknown_host) return "the server's name is not known";
  if (!socket_) return "no connection could be made";
  if (error_ == EFBIG) return "the file is larger than it should be";
  if (error_ != 0) return std::string("the file could not be written: ") + std::strerror(error_);
  if (socket_->State() == sock_error) return "the connection failed";
  if (status_ < 0) return "the connection was refused or ended without an answer";
  if (status_ < 200 || status_ > 299) {
    return "the server answered " + std::to_string(status_) + " " + reason_;
  }
  if (!headers_complete_) return "the answer's header block was not complete";
  // More body than its Content-Length announced.
  if (content_length_ >= 0 && bytes_written_ > content_length_) {
    return "the file is larger than it should be";
  }
  return "the connection ended before the whole file arrived";
}

int DownloadObject::PollFd() const {
  return socket_ ? socket_->Descriptor() : -1;
}

short DownloadObject::PollEvents() const {
  if (!socket_) return 0;
  if (socket_->State() == sock_connecting) return POLLOUT;
  if (tunnel_ && !tunnel_open_) return tunnel_reply_.empty() ? POLLOUT : POLLIN;
  if (tls_ && !tls_->Done()) return tls_->WantsWrite() ? POLLOUT : POLLIN;
  return outgoing_.empty() ? POLLIN : (POLLIN | POLLOUT);
}

bool DownloadObject::Ready() const {
  if (!socket_ || error_ != 0 || ended_) return true;
  const int state = socket_->State();
  if (state != sock_connecting && state != sock_connected) return true;
  if (tls_ && tls_->HasPending()) return true;
  return IsRedirect();
}

// The failure report; "problem" is added for the failures the classic
// report cannot tell apart (TLS, the proxy's tunnel, redirections).
static void log_failure(const DownloadObject& d, const std::string& server,
                        const std::string& directory, const std::string& destination,
                        bool with_problem) {
  qk_log() << "HTTP Error for " << destination << "\n"
           << "   server     =" << server << "\n"
           << "   file       =" << directory << "\n"
           << "   IsDone     =" << (d.IsDone() ? 1 : 0) << "\n"
           << "   IsComplete =" << (d.IsComplete() ? 1 : 0) << "\n"
           << "   IsErr      =" << (d.IsErr() ? 1 : 0) << "\n"
           << "   GetStat    =" << d.GetStat() << "\n"
           << "   GetOSErr   =" << d.GetOSErr() << "\n";
  if (with_problem) qk_log() << "   problem    =" << d.Problem() << "\n";
  qk_log() << "   response   =" << d.Reason() << " (#" << d.Status() << ")\n\n";
}

// Where the download stood when it failed and why, for the user.
static std::string failure_text(const DownloadObject& d, const std::string& why) {
  const net_target& t = d.Target();
  // A redirection may have led to a path of many kilobytes.
  std::string where = t.host.empty() ? std::string("the server") : t.origin();
  if (!t.host.empty()) where.append(shown_text(t.path, 500));
  where += ": ";
  where += why;
  return where;
}

void net_forget_partial(const std::string& destination) {
  const std::string part = destination + ".part", tag = destination + ".tag";
  ::unlink(part.c_str());
  ::unlink(tag.c_str());
}

// A small file's text (a validator); empty when it cannot be read.
static std::string read_small_file(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return text;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) text.assign(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// How a resumable download can continue: its partial file's length and the
// validator saved with it (none: it starts over).
static net_resume resume_point(const std::string& destination) {
  net_resume r;
  const std::string tag = destination + ".tag";
  struct stat part {
  }, st{};
  if (::lstat((destination + ".part").c_str(), &part) != 0 || !S_ISREG(part.st_mode)) return r;
  if (::lstat(tag.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 1000) return r;
  const std::string validator = read_small_file(tag);
  if (validator.empty() || validator.find_first_of("\r\n") != std::string::npos) return r;
  r.offset = part.st_size;
  r.validator = validator;
  return r;
}

static header_map request_headers_for(const net_target& t, const net_resume& resume) {
  header_map headers{
      {"Host", t.authority()}, {"User-agent", net_user_agent()}, {"Connection", "close"}};
  if (resume.offset > 0) {
    headers["Range"] = "bytes=" + std::to_string(resume.offset) + "-";
    headers["If-Range"] = resume.validator;
  }
  return headers;
}

static std::unique_ptr<DownloadObject> make_download(const net_target& target,
                                                     const std::string& destination,
                                                     uint64_t max_bytes, bool resumable, int hops) {
  net_resume resume = resumable ? resume_point(destination) : net_resume{};
  if (max_bytes != 0 && resume.offset > 0 && static_cast<uint64_t>(resume.offset) >= max_bytes) {
    net_forget_partial(destination);  // longer than the file can be: start over
    resume = net_resume{};
  }
  auto d =
      std::make_unique<DownloadObject>(target, request_headers_for(target, resume), destination);
  d->SetByteLimit(max_bytes);
  if (resumable) d->SetResumable(resume);
  d->SetHops(hops);
  return d;
}

static std::unique_ptr<DownloadObject> start_download(const std::string& server,
                                                      const std::string& directory,
                                                      const std::string& destination,
                                                      uint64_t max_bytes, bool resumable) {
  if (ends_with(server, "/")) {
    ALERT(t_exit, "net_check error! You have a dirchar at the end of the server name!",
          "You should not!",
          "Our convention is that a server name is simply a server name... with no slash!", server);
  }
  if (!starts_with(directory, "/")) {
    ALERT(t_exit,
          "net_check error! You do not have a dirchar at the beginning of the directory "
          "name!",
          "You should!",
          "Our convention is that a directory name does start with a slash because it must "
          "include the hard drive,which is a dir char on unix!",
          directory);
  }
  net_target target;
  if (!net_parse_server(server, target)) {
    // Fails as an unknown host, with the name as written.
    target = net_target{};
    target.host = server.substr(0, server.rfind(':'));
    target.port = 0;
  }
  target.path = net_escape_path(directory);
  return make_download(target, destination, max_bytes, resumable, 0);
}

// Whether the download is still under way and within its time: a closed
// connection, the end of the stream, a complete body, an error or a missing
// socket end it.
static bool still_working(const DownloadObject& d) {
  const NetSocket* s = d.Socket();
  if (!s || s->State() == sock_closed || d.Ended()) return false;
  return !d.IsComplete() && d.Error() == 0 && s->State() != sock_error;
}

// Replaces the slot's download by the one its redirection leads to; 0, or 2
// when the redirection is refused.
static int follow_redirect(std::unique_ptr<DownloadObject>& held, int slot,
                           const std::string& server, const std::string& directory,
                           const std::string& destination, uint64_t max_bytes, bool resumable) {
  DownloadObject& d = *held;
  const std::string location = *d.Header("Location");
  net_target to;
  if (d.Hops() >= net_redirect_limit) {
    d.Refuse("more than " + std::to_string(net_redirect_limit) + " redirections");
  } else if (!net_resolve_location(d.Target(), location, to)) {
    std::string why = "a redirection that is refused: ";
    d.Refuse(why.append(shown_text(location)));
  }
  if (d.Error() != 0) {
    log_failure(d, server, directory, destination, true);
    net_state.failure[slot] = failure_text(d, d.Problem());
    held.reset();
    return 2;
  }
  held = make_download(to, destination, max_bytes, resumable, d.Hops() + 1);
  return 0;
}

int net_check(int slot, const std::string& server, const std::string& directory,
              const std::string& destination, uint64_t max_bytes, bool resume) {
  if (slot < 0 || slot >= net_slot_count) {
    ALERT(t_exit, "Too many download objects requested!", "", "", "");
    return 2;
  }
  std::unique_ptr<DownloadObject>& held = net_state.slots[slot];
  if (!held) {
    net_state.failure[slot].clear();
    held = start_download(server, directory, destination, max_bytes, resume);
  }
  DownloadObject& d = *held;
  d.Pump();
  if (d.IsRedirect() && d.Error() == 0) {
    return follow_redirect(held, slot, server, directory, destination, max_bytes, resume);
  }
  if (still_working(d)) {
    if (net_now() <= d.LastActivity() + net_timeout_seconds) return 0;
    net_state.failure[slot] = failure_text(d, "nothing arrived for 30 seconds");
    held.reset();  // timed out: silent in the log, the caller retries elsewhere
    return 2;
  }
  bool good_status = d.Status() >= 200 && d.Status() <= 299;
  if (good_status && d.IsComplete() && !d.IsErr() && d.Commit() == 0) {
    held.reset();
    return 1;
  }
  log_failure(d, server, directory, destination, d.Error() == net_err_protocol);
  net_state.failure[slot] = failure_text(d, d.Problem());
  held.reset();
  return 2;
}

void net_wait(int timeout_ms, int extra_fd) {
  net_wait_us(static_cast<int64_t>(timeout_ms) * 1000, extra_fd);
}

void net_wait_us(int64_t timeout_us, int extra_fd) {
  std::vector<pollfd> fds;
  for (const auto& held : net_state.slots) {
    if (!held) continue;
    if (held->Ready()) return;
    fds.push_back({held->PollFd(), held->PollEvents(), 0});
  }
  if (extra_fd >= 0) fds.push_back({extra_fd, POLLIN, 0});
  const timespec limit{static_cast<time_t>(timeout_us / 1000000),
                       static_cast<long>(timeout_us % 1000000) * 1000};
  ppoll(fds.data(), fds.size(), &limit, nullptr);
}

const std::string& net_failure_text(int slot) {
  static const std::string none;
  return slot >= 0 && slot < net_slot_count ? net_state.failure[slot] : none;
}

const DownloadObject* net_download(int slot) {
  if (slot < 0 || slot >= net_slot_count) return nullptr;
  return net_state.slots[slot].get();
}

void net_drop(int slot) {
  if (slot >= 0 && slot < net_slot_count) net_state.slots[slot].reset();
}

void net_reset() {
  for (auto& slot : net_state.slots) slot.reset();
}
