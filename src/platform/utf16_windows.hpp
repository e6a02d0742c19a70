// UTF-8 and UTF-16 at the Windows API: the program's texts are UTF-8; the wide ("W") calls
// take and give UTF-16. Only the Windows files of this folder include this header.
#pragma once

#include <string>
#include <string_view>

namespace tapsmith::platform {

// `text` as UTF-16; a byte that is no part of valid UTF-8 becomes U+FFFD.
std::wstring to_utf16(std::string_view text);
// `text` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);
// The system's words for the Win32 error `code` (GetLastError, WSAGetLastError), as UTF-8 and
// without the line end; "error N" when the system has none.
std::string windows_error_text(unsigned long code);
// errno's value nearest to the Win32 error `code`, for the callers that report errno.
int errno_of_windows_error(unsigned long code);
// The file name of the loaded module `module` (an HMODULE; null: the executable) as UTF-8, '/'
// between its folders; empty when it cannot be told. A name longer than MAX_PATH is read whole.
std::string module_file_name(void* module);

}  // namespace tapsmith::platform
