// Files on Windows: the C runtime's descriptors over wide (UTF-16) names, file attributes, and
// MoveFileExW for a replacement in one step.
#include "platform/files.hpp"

#include <windows.h>

#include <algorithm>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

namespace {

// The attributes of `path`; INVALID_FILE_ATTRIBUTES with errno set when there is nothing.
DWORD attributes_of(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(to_utf16(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) errno = errno_of_windows_error(::GetLastError());
    return attributes;
}

std::string not_regular(const std::string& path, const char* kind) {
    if (kind == nullptr) return path + ": not a regular file";
    return path + ": " + kind + ", not a regular file";
}

// What a descriptor that is no disk file is: a pipe, or a character device (a console, NUL).
const char* kind_of_descriptor(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: return nullptr;
    case FILE_TYPE_PIPE: return "a FIFO";
    case FILE_TYPE_CHAR: return "a character device";
    default: return "";
    }
}

}  // namespace

bool file_exists(const std::string& name) {
    if (name.empty()) return false;
    const DWORD attributes = attributes_of(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool path_exists(const std::string& name) { return !name.empty() && attributes_of(name) != INVALID_FILE_ATTRIBUTES; }

bool is_folder_separator(char c) { return c == '/' || c == '\\'; }

bool is_null_device(const std::string& path) {
    return path == "/dev/null" ||
           (path.size() == 3 && (path[0] | 0x20) == 'n' && (path[1] | 0x20) == 'u' && (path[2] | 0x20) == 'l');
}

std::optional<std::string> name_in_folder_ignoring_case(const std::string& folder, const std::string& name) {
    // The system's own names are compared without regard to case: the entry found is the one.
    if (name.find_first_of("*?/\\") != std::string::npos) return std::nullopt;
    WIN32_FIND_DATAW entry{};
    HANDLE search = ::FindFirstFileW(to_utf16(folder + "/" + name).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(search);
    return to_utf8(entry.cFileName);
}

int open_regular_file(const std::string& path, OpenFor mode, std::string& problem) {
    const DWORD attributes = attributes_of(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem = not_regular(path, "a folder");
        return -1;
    }
    const int access = mode == OpenFor::Reading     ? _O_RDONLY
                       : mode == OpenFor::Appending ? _O_WRONLY | _O_APPEND | _O_CREAT
                                                    : _O_WRONLY | _O_TRUNC | _O_CREAT;
    const int flags = access | _O_BINARY | _O_NOINHERIT;
    int fd = -1;
    const errno_t error = ::_wsopen_s(&fd, to_utf16(path).c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error != 0 || fd < 0) {
        problem = path + ": " + std::strerror(error != 0 ? error : errno);
        return -1;
    }
    if (const char* kind = kind_of_descriptor(fd); kind != nullptr) {
        problem = not_regular(path, *kind == '\0' ? nullptr : kind);
        ::_close(fd);
        return -1;
    }
    return fd;
}

std::int64_t read_file(int fd, void* into, std::size_t most) {
    const unsigned int piece = most > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(most);
    return ::_read(fd, into, piece);
}

std::int64_t read_file_at(int fd, void* into, std::size_t most, std::uint64_t offset) {
    const __int64 position = ::_telli64(fd);
    if (position < 0 || ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
    const std::int64_t got = read_file(fd, into, most);
    const int saved = errno;
    if (::_lseeki64(fd, position, SEEK_SET) < 0) return -1;
    errno = saved;
    return got;
}

std::int64_t write_file(int fd, const void* from, std::size_t count) {
    const unsigned int piece = count > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(count);
    return ::_write(fd, from, piece);
}

bool seek_file(int fd, std::int64_t offset) { return ::_lseeki64(fd, offset, SEEK_SET) >= 0; }

std::optional<std::uint64_t> regular_file_size(int fd) {
    if (kind_of_descriptor(fd) != nullptr) return std::nullopt;
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool flush_file(int fd) { return ::_commit(fd) == 0; }

bool close_file(int fd) { return ::_close(fd) == 0; }

std::FILE* open_file_stream(int fd, const char* mode) { return ::_fdopen(fd, mode); }

int create_file_beside(const std::string& path, std::string& made) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    constexpr int tries = 100;
    unsigned long long seed = ::GetTickCount64() ^ (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20U);
    for (int i = 0; i < tries; ++i) {
        made = path + ".";
        for (int k = 0; k < 6; ++k) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            made += digits[(seed >> 33U) % (sizeof digits - 1)];
        }
        int fd = -1;
        const errno_t error =
            ::_wsopen_s(&fd, to_utf16(made).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                        _SH_DENYWR, _S_IREAD | _S_IWRITE);
        if (error == 0 && fd >= 0) return fd;
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

std::string make_temporary_folder(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::string base = temporary.string();
    std::replace(base.begin(), base.end(), '\\', '/');
    if (!base.empty() && base.back() != '/') base += '/';
    // a file's unique name, taken for the folder's (the file goes again at once)
    std::string made;
    const int fd = create_file_beside(base + prefix, made);
    if (fd < 0) return {};
    ::_close(fd);
    ::DeleteFileW(to_utf16(made).c_str());
    if (!::CreateDirectoryW(to_utf16(made).c_str(), nullptr)) {
        errno = errno_of_windows_error(::GetLastError());
        return {};
    }
    return made;
}

std::tm utc_calendar_time(std::time_t seconds) {
    std::tm utc{};
    ::gmtime_s(&utc, &seconds);
    return utc;
}

bool rename_over(const std::string& from, const std::string& to) {
    if (::MoveFileExW(to_utf16(from).c_str(), to_utf16(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errno_of_windows_error(::GetLastError());
    return false;
}

bool remove_file(const std::string& path) {
    if (::DeleteFileW(to_utf16(path).c_str())) return true;
    errno = errno_of_windows_error(::GetLastError());
    return false;
}

std::optional<PathKind> path_kind(const std::string& path) {
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (errno == ENOENT) return PathKind::Missing;
        return std::nullopt;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::SymbolicLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::Device;
    return PathKind::Regular;
}

}  // namespace tapsmith::platform
