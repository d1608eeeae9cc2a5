// morvane-site: a small static HTTP server for the sample content site.
//
//   morvane-site [--root DIR] [--slow BYTES_PER_SEC] [--status CODE] [--log] [HOST[:PORT]]
//
// Serves the files under DIR (default: the sample site of the source tree) on
// HOST:PORT (default: the content host built into the reader). A folder is
// answered with its index.html; a folder asked without its final "/" is
// redirected to it. Item lists (".txt" files under a "preload_morvane" folder)
// name the server's own host: every "{{HOST}}" in them is replaced by the
// host[:port] the server listens on, so the same site works on any host.
// --slow sends every body at about BYTES_PER_SEC, in pieces, with its length
// announced, so that a client's progress can be watched. --status answers
// every request with that HTTP status and a short dark red page instead, as a
// failing content server would.
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <sys/stat.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Filled by main before the loop runs; publicHost is set only once the real port is known. handle
// reads it through the pointer given to soup_server_add_handler, so it must live as long as the
// main loop.
struct Config {
  std::string root;        // real path of the served folder
  std::string publicHost;  // what "{{HOST}}" becomes
  long slowRate = 0;       // bytes per second, 0 for full speed
  unsigned status = 0;     // every answer's status, 0 for the files
  bool log = false;
};

// Interval between pieces of a slowed body: with --slow 1000, each tick sends 1000 * 50 / 1000 =
// 50 bytes.
constexpr guint kSlowTickMs = 50;

const char* mimeType(std::string_view path) {
  static const struct {
    const char* ext;
    const char* type;
  } table[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".swf", "application/x-shockwave-flash"},
  };
  // Suffix match that ignores case, in table order: "/a/LOGO.PNG" gives image/png, and a name that
  // matches no entry is sent as application/octet-stream.
  for (const auto& entry : table) {
    std::string_view ext(entry.ext);
    if (path.size() >= ext.size() &&
        g_ascii_strcasecmp(std::string(path.substr(path.size() - ext.size())).c_str(), entry.ext) == 0) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

// The request path (libsoup hands it over decoded) when it stays below the
// root, else empty: it must start with "/" and hold no "." or ".." segment.
std::string safeRelativePath(const char* path) {
  if (path == nullptr || path[0] != '/') return {};
  std::string_view rest(path + 1);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    // Only whole segments are refused: "/a/../b" is refused, but "/a/..b" and the empty segments
    // of "//a" are not. "/" alone yields "/", which is later served as the root's index.html.
    if (segment == "." || segment == "..") return {};
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

// Compares real paths, so a symbolic link under the root that points outside it fails. The
// character after the prefix must be "/", so root "/srv/site" does not accept "/srv/site2/x". A
// path that cannot be resolved counts as outside.
bool isUnder(const std::string& candidate, const std::string& root) {
  char resolved[PATH_MAX];
  if (realpath(candidate.c_str(), resolved) == nullptr) return false;
  std::string_view r(resolved);
  return r == root || (r.size() > root.size() && r.substr(0, root.size()) == root && r[root.size()] == '/');
}

// For example, "/en/preload_morvane/items.txt" matches. The suffix test is case-sensitive, so
// ".TXT" does not match.
bool isListFile(const std::string& requestPath) {
  return requestPath.find("/preload_morvane/") != std::string::npos && requestPath.size() > 4 &&
         requestPath.compare(requestPath.size() - 4, 4, ".txt") == 0;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
  // Searching on from the end of the inserted text keeps a replacement that contains the pattern
  // from being replaced again.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// A body sent in pieces at the slow rate.
struct SlowBody {
  SoupServerMessage* msg = nullptr;
  GBytes* bytes = nullptr;
  // sent counts the bytes already appended, and step is the bytes per tick (at least 1). source is
  // the running timeout's id, or 0 when there is none, so slowFinished knows whether one is left
  // to remove.
  gsize sent = 0;
  gsize step = 1;
  guint source = 0;
};

// Appends the next piece (shorter at the end), completes the body once every byte is appended, and
// unpauses the message so libsoup writes what was added. Clearing source before returning
// G_SOURCE_REMOVE keeps slowFinished from removing a source that GLib drops itself.
gboolean slowTick(gpointer data) {
  auto* slow = static_cast<SlowBody*>(data);
  gsize size = 0;
  const auto* all = static_cast<const char*>(g_bytes_get_data(slow->bytes, &size));
  gsize piece = std::min(slow->step, size - slow->sent);
  SoupMessageBody* body = soup_server_message_get_response_body(slow->msg);
  if (piece > 0) soup_message_body_append(body, SOUP_MEMORY_COPY, all + slow->sent, piece);
  slow->sent += piece;
  bool done = slow->sent >= size;
  if (done) {
    soup_message_body_complete(body);
    slow->source = 0;
  }
  soup_server_message_unpause(slow->msg);
  return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Runs when the message ends, whether finished or cut off. It stops a pending tick so no tick
// touches the message afterwards, then releases the bytes and the state that sendSlow handed over.
void slowFinished(SoupServerMessage*, gpointer data) {
  auto* slow = static_cast<SlowBody*>(data);
  if (slow->source != 0) g_source_remove(slow->source);
  g_bytes_unref(slow->bytes);
  delete slow;
}

// Takes over the caller's reference to bytes. The length is announced up front so a client can
// show progress. At 10 bytes a second the step is 10 * 50 / 1000 = 0, which is raised to 1 byte a
// tick.
void sendSlow(SoupServerMessage* msg, GBytes* bytes, long rate) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CONTENT_LENGTH);
  soup_message_headers_set_content_length(headers, static_cast<goffset>(g_bytes_get_size(bytes)));
  auto* slow = new SlowBody;
  slow->msg = msg;
  slow->bytes = bytes;
  slow->step = std::max<gsize>(1, static_cast<gsize>(rate) * kSlowTickMs / 1000);
  g_signal_connect(msg, "finished", G_CALLBACK(slowFinished), slow);
  // An empty body is completed at once and no tick is scheduled; its state is still freed by
  // slowFinished through the finished signal.
  if (g_bytes_get_size(bytes) == 0) {
    soup_message_body_complete(soup_server_message_get_response_body(msg));
    return;
  }
  // Paused so the response does not go out complete when the handler returns; each tick appends a
  // piece and unpauses it.
  soup_server_message_pause(msg);
  // The first piece goes at once, the others one a tick.
  if (slowTick(slow) == G_SOURCE_CONTINUE) slow->source = g_timeout_add(kSlowTickMs, slowTick, slow);
}

// Prints the method, the path and the status already set on the message, so every caller sets the
// status before logging.
void logRequest(const Config& config, SoupServerMessage* msg, const char* path) {
  if (!config.log) return;
  g_printerr("%s %s %u\n", soup_server_message_get_method(msg), path, soup_server_message_get_status(msg));
}

// Checks run in this order: the method, the --status override (which answers before any path
// check, so every path gets that status), the path's segments, the folder redirect or index,
// existence and containment, then readability. Each refusal sets its status, logs and returns with
// no body.
void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  const Config& config = *static_cast<const Config*>(data);
  const char* method = soup_server_message_get_method(msg);
  if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_IMPLEMENTED, nullptr);
    logRequest(config, msg, path);
    return;
  }
  if (config.status != 0) {
    const std::string code = std::to_string(config.status);
    const std::string page = "<html><head><title>" + code +
                             "</title></head><body style='background:#7A0000;color:#FFF'>" + code + "</body></html>";
    soup_server_message_set_status(msg, config.status, nullptr);
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
    logRequest(config, msg, path);
    return;
  }
  std::string relative = safeRelativePath(path);
  if (relative.empty()) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    logRequest(config, msg, path);
    return;
  }
  std::string file = config.root + relative;
  struct stat st {};
  if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder asked without its final slash, such as "/docs", is redirected to "/docs/"; with the
    // slash, its index.html is served.
    if (relative.back() != '/') {
      std::string location = std::string(path) + "/";
      soup_server_message_set_redirect(msg, SOUP_STATUS_MOVED_PERMANENTLY, location.c_str());
      logRequest(config, msg, path);
      return;
    }
    file += "index.html";
  }
  // This stat also covers a folder's index.html. A missing index, a non-regular file, or a path
  // that resolves outside the root all get 404.
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !isUnder(file, config.root)) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    logRequest(config, msg, path);
    return;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  // A file that exists but cannot be read is answered with 403, not 404.
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
    soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
    logRequest(config, msg, path);
    return;
  }
  GBytes* bytes = nullptr;
  // A list file is copied so that "{{HOST}}" can be replaced. Other files hand their buffer to the
  // GBytes without a copy.
  if (isListFile(relative)) {
    std::string text = replaceAll(std::string(contents, length), "{{HOST}}", config.publicHost);
    g_free(contents);
    bytes = g_bytes_new(text.data(), text.size());
  } else {
    bytes = g_bytes_new_take(contents, length);
  }
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  // The type comes from the served file's name, so a folder request gets the text/html of its
  // index.html.
  soup_message_headers_replace(headers, "Content-Type", mimeType(file));
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  logRequest(config, msg, path);
  // Only GET bodies are slowed. HEAD requests and full-speed answers get the whole body at once,
  // and the reference to bytes is dropped after appending.
  if (config.slowRate > 0 && method == SOUP_METHOD_GET) {
    sendSlow(msg, bytes, config.slowRate);
  } else {
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
    g_bytes_unref(bytes);
  }
}

// Quitting the loop lets main release the server and return 0 on SIGINT or SIGTERM.
gboolean onSignal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

[[noreturn]] void usage(const char* why) {
  if (why != nullptr) g_printerr("morvane-site: %s\n", why);
  g_printerr("usage: morvane-site [--root DIR] [--slow BYTES_PER_SEC] [--status CODE] [--log] [HOST[:PORT]]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  std::string root = MORVANE_SITE_DIR;
  std::string listen = MORVANE_CONTENT_HOST;
  // An option whose value is missing, such as "--root" as the last argument, fails its i + 1 <
  // argc test and ends as an unknown option.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--slow" && i + 1 < argc) {
      char* end = nullptr;
      config.slowRate = std::strtol(argv[++i], &end, 10);
      // strtol must consume the whole argument and give a positive number, so "12k" and "0" are
      // refused.
      if (end == argv[i] || *end != '\0' || config.slowRate <= 0)
        usage("--slow wants a positive number of bytes per second");
    } else if (arg == "--status" && i + 1 < argc) {
      char* end = nullptr;
      const long code = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || code < 100 || code > 599)
        usage("--status wants an HTTP status from 100 to 599");
      config.status = static_cast<unsigned>(code);
    } else if (arg == "--log") {
      config.log = true;
    } else if (arg == "--help" || arg == "-h") {
      usage(nullptr);
    } else if (!arg.empty() && arg[0] != '-') {
      // Any other argument not starting with "-" replaces the listen address; if there are
      // several, the last one wins.
      listen = arg;
    } else {
      usage(("unknown option " + arg).c_str());
    }
  }

  // The root is stored resolved, because isUnder compares resolved paths against it.
  char resolved[PATH_MAX];
  if (realpath(root.c_str(), resolved) == nullptr) {
    g_printerr("morvane-site: no folder %s\n", root.c_str());
    return 1;
  }
  config.root = resolved;

  // HOST[:PORT], HOST possibly a bracketed IPv6 address.
  GError* error = nullptr;
  // Port 80 is used when listen names no port.
  GSocketConnectable* connectable = g_network_address_parse(listen.c_str(), 80, &error);
  if (connectable == nullptr) {
    g_printerr("morvane-site: bad address %s: %s\n", listen.c_str(), error->message);
    return 2;
  }
  std::string hostname = g_network_address_get_hostname(G_NETWORK_ADDRESS(connectable));
  guint16 port = g_network_address_get_port(G_NETWORK_ADDRESS(connectable));
  // The colon is searched for after the last "]", if any, so the colons inside a bracketed IPv6
  // address do not count. "[::1]" has no port, while "[::1]:8080" and "localhost:8080" have one.
  bool portGiven =
      listen.find(':', listen.rfind(']') == std::string::npos ? 0 : listen.rfind(']')) != std::string::npos;
  g_object_unref(connectable);

  // A literal address is used as it is; a name is resolved and its first address is taken.
  GInetAddress* address = g_inet_address_new_from_string(hostname.c_str());
  if (address == nullptr) {
    GList* found = g_resolver_lookup_by_name(g_resolver_get_default(), hostname.c_str(), nullptr, &error);
    if (found == nullptr) {
      g_printerr("morvane-site: cannot resolve %s: %s\n", hostname.c_str(), error->message);
      return 1;
    }
    address = G_INET_ADDRESS(g_object_ref(found->data));
    g_resolver_free_addresses(found);
  }
  GSocketAddress* socketAddress = g_inet_socket_address_new(address, port);
  g_object_unref(address);

  // libsoup appends its own product token to a server-header value that ends with a space.
  SoupServer* server = soup_server_new("server-header", "morvane-site ", nullptr);
  soup_server_add_handler(server, nullptr, handle, &config, nullptr);
  if (!soup_server_listen(server, socketAddress, static_cast<SoupServerListenOptions>(0), &error)) {
    g_printerr("morvane-site: cannot listen on %s: %s\n", listen.c_str(), error->message);
    return 1;
  }
  g_object_unref(socketAddress);

  // The port is read back from the server, which matters when the requested port is 0 and the
  // system picks one.
  GSList* uris = soup_server_get_uris(server);
  guint actualPort = uris != nullptr ? static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data))) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  std::string hostPart = hostname.find(':') != std::string::npos ? "[" + hostname + "]" : hostname;
  // A host name containing a colon (IPv6) is bracketed. The port is written when it was given or
  // is not 80: "localhost" gives "localhost", "localhost:80" gives "localhost:80", and "[::1]:0"
  // gives "[::1]:" followed by the picked port.
  config.publicHost = (portGiven || actualPort != 80) ? hostPart + ":" + std::to_string(actualPort) : hostPart;

  // Flushed so that a reader of standard output through a pipe sees the address before any request
  // is served.
  std::printf("morvane-site: serving %s on http://%s/\n", config.root.c_str(), config.publicHost.c_str());
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, onSignal, loop);
  g_unix_signal_add(SIGTERM, onSignal, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_object_unref(server);
  return 0;
}
