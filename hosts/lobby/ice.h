// The STUN and TURN servers handed to the players, with time-limited TURN
// credentials in the scheme coturn's use-auth-secret checks: the user name
// "EXPIRY:NAME", the password base64(HMAC-SHA1(secret, user name)).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lobby {

struct Ice {
  std::vector<std::string> urls;  // stun:, stuns:, turn:, turns:
  bool relay_only = false;        // --ice-policy relay
  std::string turn_secret;        // empty: TURN servers without credentials
};

constexpr std::int64_t turn_lifetime_s = 24 * 3600;

// base64(HMAC-SHA1(secret, user)).
std::string turn_password(const std::string& secret, const std::string& user);

// The "ice" object of a "paired" message for the user NAME at Unix time `now`.
nlohmann::json ice_json(const Ice& ice, const std::string& name, std::int64_t now);

// Whether `url` is a STUN or TURN server's address this lobby hands out.
bool ice_url_ok(const std::string& url);

}  // namespace lobby
