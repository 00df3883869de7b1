#pragma once

#include <string>
#include <string_view>

namespace mg {

// Password scrambling for config.ini (Password, PWD) and the parameter row (clave_parametros).
// Both programs must produce the same text for the same password, on every run. Not encryption:
// it only keeps passwords from being read at a glance. Pure functions, thread-safe.

// Exclusive-or of every byte with a fixed key stream (a 32-bit linear congruential generator
// seeded with 0x03B6E14D, multiplier 17843644, increment 1, key byte = top 8 bits). The result
// has the input's length and may hold zero bytes. Mezclar(Mezclar(t)) == t.
std::string Mezclar(std::string_view text);

// Each byte as two lower-case hexadecimal digits; empty input gives empty output.
std::string AHex(std::string_view bytes);

// Pairs of hexadecimal digits (either case) back to bytes, from the start. The first pair that is
// not hexadecimal stops the decoding and the bytes decoded so far are the result; an odd final
// character is read as a one-digit number. Never fails.
std::string DeHex(std::string_view hex);

// Mezclar then AHex: the scrambled form written to the files.
std::string Cifrar(std::string_view text);
// DeHex then Mezclar: the plain text of a scrambled form.
std::string Descifrar(std::string_view scrambled);

}  // namespace mg
