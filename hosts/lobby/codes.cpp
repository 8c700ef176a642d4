/*
 * Draws room codes from the system's random source and checks typed ones against the same
 * alphabet, so a code has one upper-case spelling.
 */
#include "hosts/lobby/codes.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace lobby {

std::string new_code() {
  std::array<std::uint8_t, code_length> bytes{};
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so each pass fills
  // on from `got`.
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes from the system");
    got += static_cast<std::size_t>(n);
  }
  std::string code;
  // Byte 227 & 31 is 3, the symbol '5'.
  for (const std::uint8_t b : bytes) code += code_alphabet[b & 31];  // 32 symbols: each as likely
  return code;
}

std::optional<std::string> read_code(std::string_view typed) {
  if (typed.size() != code_length) return std::nullopt;
  std::string code;
  for (char c : typed) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (code_alphabet.find(c) == std::string_view::npos) return std::nullopt;
    code += c;
  }
  return code;
}

}  // namespace lobby
