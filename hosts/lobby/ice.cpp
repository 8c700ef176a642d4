/*
 * Checks STUN and TURN addresses and builds the server list one player gets, signing a user name
 * that expires for the TURN entries when a secret is set.
 */
#include "hosts/lobby/ice.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace lobby {

std::string turn_password(const std::string& secret, const std::string& user) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_size = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(user.data()), user.size(), mac, &mac_size);
  // EVP_EncodeBlock writes 4 characters for every 3 bytes begun, and a closing NUL: a 20-byte
  // SHA-1 gives 4 * 7 + 1 = 29, cut to 28 below.
  std::string out(4 * ((mac_size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), mac, static_cast<int>(mac_size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

namespace {

bool is_turn(const std::string& url) { return url.starts_with("turn:") || url.starts_with("turns:"); }

}  // namespace

bool ice_url_ok(const std::string& url) {
  if (url.empty() || url.size() > 256) return false;
  // Bytes above 127 fail as well, being negative where char is signed and beyond '~' where it is
  // not.
  for (const char c : url)
    if (c <= ' ' || c > '~' || c == '"' || c == '\\') return false;
  return url.starts_with("stun:") || url.starts_with("stuns:") || is_turn(url);
}

nlohmann::json ice_json(const Ice& ice, const std::string& name, std::int64_t now) {
  nlohmann::json servers = nlohmann::json::array();
  // At `now` 1000 the name "X-a" gives "87400:X-a".
  const std::string user = std::to_string(now + turn_lifetime_s) + ":" + name;
  for (const std::string& url : ice.urls) {
    nlohmann::json server{{"urls", nlohmann::json::array({url})}};
    if (is_turn(url) && !ice.turn_secret.empty()) {
      server["username"] = user;
      server["credential"] = turn_password(ice.turn_secret, user);
    }
    servers.push_back(std::move(server));
  }
  return {{"servers", std::move(servers)}, {"policy", ice.relay_only ? "relay" : "all"}};
}

}  // namespace lobby
