// The compressed form of a Boolean array's initial value: `@...` in STAPL files, `ACA ...` in
// Jam 1.x files. Six bits a character, least significant first; a 32-bit length in bytes, then
// literal triples and back-references into what is already made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::stapl {

// Decodes `text`, the characters after `@` (or after `ACA`) up to the end of the statement;
// blanks and line ends are skipped and a `;` ends the text. Back-references take as many offset
// bits as min(bytes made, 8191) needs; with `cap_lifted` (Jam 1.x files) as many as the bytes
// made need. On success `out` holds exactly the decoded length in bytes (element k of the array
// is bit k mod 8 of byte k div 8); it is resized, so its storage is reused when large enough.
// Refuses, with `error` saying why and `out` left unspecified: a length over `max_bytes`, a
// character outside the encoding, a back-reference to before the start, a text that ends before
// the length is made.
bool decode_compressed(std::string_view text, bool cap_lifted, std::size_t max_bytes, std::vector<std::uint8_t>& out,
                       std::string& error);

}  // namespace tapsmith::stapl
