// Profile (INI) files with the platform's semantics: sections and keys are
// found without regard to letter case, values are read with surrounding
// blanks (and one pair of quotes) removed, and a write keeps every other line
// as it was and replaces the file atomically. Where a profile is actually
// kept is ProfileLocation's business.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ProfileLocation.h"
#include "WinBase.h"

namespace {

// One line as read, split from its ending so untouched lines are written back byte for byte; a
// file that mixes "\n" and "\r\n" keeps each line's own ending, and a last line with no newline
// keeps an empty ending.
struct Line {
    std::string text;  // without its line ending
    std::string ending;
};

// All lines in file order; exists tells a missing file from an empty one, and newline (the first
// terminated line's ending, "\n" when there is none) is the ending given to lines the write adds.
struct IniFile {
    std::vector<Line> lines;
    bool exists = false;
    std::string newline = "\n";
};

// The result is a view into s, so it must not outlive the string behind s; "  a b \t" gives "a b",
// and an all-blank line gives an empty view.
std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r";
    std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Only ASCII A to Z are folded, so bytes above 127 must match exactly for two names to be equal.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The section name of a header line, or nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    // A header with no ']' still counts, its name running to the end of the line: "[ Main ]" and
    // "[Main" both give "Main", and text after ']' is dropped.
    std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
    return Trim(name);
}

// The key of a "key=value" line, or nothing (comments, blank lines).
std::optional<std::string_view> KeyName(std::string_view line) {
    std::string_view t = Trim(line);
    // Lines starting with ';' or '[' are never keys; "  Width = 10" gives "Width", and "=x" gives
    // an empty key.
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

std::string ValueOf(std::string_view line) {
    // Only called on lines KeyName accepted, so the line holds an '='. Everything after the first
    // '=' is the value ("a=b=c" gives "b=c"), and one matching pair of outer quotes is stripped:
    // "\"x\"" gives x, while "'x\"" stays as it is.
    std::string_view v = Trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// Binary mode keeps each '\r', which is moved into the line's ending below. A file that cannot be
// opened gives no lines with exists false. A file ending in '\n' adds no empty last line, because
// the loop stops once pos reaches the size; "a\r\nb" gives ("a", "\r\n") and ("b", "").
IniFile Read(const char* fileName) {
    IniFile ini;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return ini;
    ini.exists = true;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string all = buffer.str();
    std::size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        std::size_t nl = all.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = all.substr(pos);
            pos = all.size();
        } else {
            line.text = all.substr(pos, nl - pos);
            line.ending = "\n";
            pos = nl + 1;
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.ending = "\r\n";
            }
            if (first) ini.newline = line.ending;
            first = false;
        }
        ini.lines.push_back(std::move(line));
    }
    return ini;
}

// [begin, end) of the first section named `section`: begin is its header.
bool FindSection(const IniFile& ini, std::string_view section, std::size_t& begin,
                 std::size_t& end) {
    // A section runs from its header to the next header, so comments and blank lines before that
    // header belong to it. Only the first section of that name is found; a later duplicate is
    // never read or changed, and lines before any header are in no section.
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        auto name = SectionName(ini.lines[i].text);
        if (!name || !EqualNoCase(*name, section)) continue;
        begin = i;
        end = i + 1;
        while (end < ini.lines.size() && !SectionName(ini.lines[end].text)) ++end;
        return true;
    }
    return false;
}

std::optional<std::size_t> FindKey(const IniFile& ini, std::size_t begin, std::size_t end,
                                   std::string_view key) {
    // Starting past the header skips it; the first matching key wins, for reads and writes alike.
    for (std::size_t i = begin + 1; i < end; ++i) {
        auto k = KeyName(ini.lines[i].text);
        if (k && EqualNoCase(*k, key)) return i;
    }
    return std::nullopt;
}

std::string ResolvedPath(const char* fileName) {
    char resolved[PATH_MAX];
    // Following links makes the rename replace the link's target, with the temporary file in the
    // target's own folder; when the file does not exist yet, the name is used as given.
    if (::realpath(fileName, resolved)) return resolved;
    return fileName;  // a new file
}

// The content goes to a temporary file beside the target, which is then renamed over it, so a
// reader sees the old file or the whole new one. On any failure the temporary file is removed and
// the target is left as it was.
bool WriteAtomically(const char* fileName, const IniFile& ini) {
    std::string path = ResolvedPath(fileName);
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    std::string content;
    for (const Line& line : ini.lines) content += line.text + line.ending;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // Partial writes are continued and an interrupted write is retried; a zero return ends the
        // loop as a failure.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    struct stat st {};
    mode_t mode;
    // An existing file keeps its permission bits; a new one gets 0666 less the umask, which can
    // only be read by setting it and then restoring it.
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The temporary file is created private to this account, so without fchmod the rename would
    // change the profile's permissions.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Close runs even after a failure, and a failed close also fails the write.
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(name.data(), path.c_str()) == 0) return true;
    ::unlink(name.data());
    return false;
}

DWORD CopyOut(const std::string& value, LPSTR out, DWORD nSize) {
    if (!out || nSize == 0) return 0;
    // At most nSize - 1 bytes are copied and the result is always terminated: "abcdef" with nSize
    // 5 gives "abcd" and returns 4.
    std::size_t n = value.size() < nSize - 1 ? value.size() : nSize - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// A list of zero-terminated names ended by an extra zero; cut to fit.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD nSize) {
    if (!out || nSize == 0) return 0;
    if (nSize == 1) {
        out[0] = '\0';
        return 0;
    }
    std::string all;
    for (const std::string& n : names) {
        all += n;
        all += '\0';
    }
    // When it fits: {"a","bc"} packs to "a\0bc\0" (5 bytes), needs nSize of at least 6, and
    // returns 5. When cut, nSize 4 copies "a\0" plus two zeros and returns 2; a cut can end
    // partway through a name.
    if (all.size() + 1 <= nSize) {
        std::memcpy(out, all.data(), all.size());
        out[all.size()] = '\0';
        return static_cast<DWORD>(all.size() == 0 ? 0 : all.size());
    }
    std::memcpy(out, all.data(), nSize - 2);
    out[nSize - 2] = '\0';
    out[nSize - 1] = '\0';
    return nSize - 2;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    // A null file name returns the trimmed default without reading anything. A null section lists
    // the section names, and a null key lists the keys of the first matching section, which is an
    // empty list when that section is absent.
    std::string def(Trim(lpDefault ? lpDefault : ""));
    if (!lpFileName) return CopyOut(def, lpReturnedString, nSize);
    IniFile ini = Read(platform::win::ProfileReadPath(lpFileName).c_str());
    if (!lpAppName) {
        std::vector<std::string> names;
        for (const Line& line : ini.lines)
            if (auto name = SectionName(line.text)) names.emplace_back(*name);
        return CopyList(names, lpReturnedString, nSize);
    }
    std::size_t begin = 0, end = 0;
    bool found = FindSection(ini, lpAppName, begin, end);
    if (!lpKeyName) {
        std::vector<std::string> keys;
        if (found)
            for (std::size_t i = begin + 1; i < end; ++i)
                if (auto key = KeyName(ini.lines[i].text)) keys.emplace_back(*key);
        return CopyList(keys, lpReturnedString, nSize);
    }
    if (found)
        if (auto i = FindKey(ini, begin, end, lpKeyName))
            return CopyOut(ValueOf(ini.lines[*i].text), lpReturnedString, nSize);
    // The last error is set only when the default is returned because the file could not be
    // opened.
    if (!ini.exists) SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyOut(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    char buffer[256];
    const char* marker = "\x01";  // cannot be a value: tells "no such key"
    // Values are read through a 256-byte buffer, so longer ones are cut to 255 characters before
    // parsing.
    GetPrivateProfileStringA(lpAppName, lpKeyName, marker, buffer, sizeof(buffer), lpFileName);
    if (std::strcmp(buffer, marker) == 0) return static_cast<UINT>(nDefault);
    const char* p = buffer;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    unsigned long long v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        v = std::strtoull(p + 2, nullptr, 16);
    } else {
        while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<unsigned>(*p++ - '0');
    }
    auto u = static_cast<UINT>(v);
    return negative ? static_cast<UINT>(0u - u) : u;
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null section with a null key and value reports success without writing; each write has
    // already been synced by WriteAtomically.
    if (!lpAppName) return lpKeyName || lpString ? FALSE : TRUE;  // flush request
    IniFile ini = Read(platform::win::ProfileReadPath(lpFileName).c_str());
    std::size_t begin = 0, end = 0;
    bool found = FindSection(ini, lpAppName, begin, end);
    if (!lpKeyName) {  // delete the section
        // Deleting a missing section or key succeeds without writing the file. A section is
        // deleted from its header to the next header, its comments and blank lines included.
        if (!found) return TRUE;
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(begin),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(end));
    } else if (!lpString) {  // delete the key
        if (!found) return TRUE;
        auto i = FindKey(ini, begin, end, lpKeyName);
        if (!i) return TRUE;
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(*i));
    } else if (found) {
        if (auto i = FindKey(ini, begin, end, lpKeyName)) {
            // Keep the key as it is spelled in the file.
            std::string key(*KeyName(ini.lines[*i].text));
            // The whole line is rebuilt, so the spacing around '=' and any text after the value
            // are lost; the line's ending is kept.
            ini.lines[*i].text = key + "=" + lpString;
        } else {
            std::size_t at = end;
            while (at > begin + 1 && Trim(ini.lines[at - 1].text).empty()) --at;
            // The line before may be the file's last line with no ending; it gets one so the new
            // key does not join it.
            if (at > 0 && ini.lines[at - 1].ending.empty()) ini.lines[at - 1].ending = ini.newline;
            ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at),
                             Line{std::string(lpKeyName) + "=" + lpString, ini.newline});
        }
    } else {
        // A new section is appended at the end of the file with no blank line before it.
        if (!ini.lines.empty() && ini.lines.back().ending.empty())
            ini.lines.back().ending = ini.newline;
        ini.lines.push_back(Line{"[" + std::string(lpAppName) + "]", ini.newline});
        ini.lines.push_back(Line{std::string(lpKeyName) + "=" + lpString, ini.newline});
    }
    // The target can differ from the file read above, so the first write to a redirected profile
    // copies the shared file's content along with the change; an empty target or a failed write is
    // reported as ERROR_ACCESS_DENIED.
    const std::string target = platform::win::ProfileWritePath(lpFileName);
    if (target.empty() || !WriteAtomically(target.c_str(), ini)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}
