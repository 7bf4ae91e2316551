// The DOS console: line and formatted output, error reports, line input and the command interpreter.
#include "console.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "dos_files.h"
#include "shown_name.h"

namespace {

constexpr char bell_character = 7;

// The wide listing: names in columns of 16 characters, five to a line.
constexpr std::size_t wide_column_width = 16;
constexpr std::size_t wide_columns = 5;
// The long listing: the name in 15 characters, then the size.
constexpr int long_name_width = 15;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Does name match pattern, where '*' is any run of characters and '?' any one character, without
// regard to the case of letters?
bool matches_pattern(const char* name, const char* pattern)
{
    const char* star = nullptr;   // the last '*' seen in the pattern
    const char* resume = nullptr; // where in the name that '*' takes up again
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' ||
                   (*pattern != '\0' && std::tolower(static_cast<unsigned char>(*pattern)) ==
                                            std::tolower(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

struct Listed {
    std::string name;
    long long size;
};

bool listed_before(const Listed& a, const Listed& b)
{
    int by_letters = strcasecmp(a.name.c_str(), b.name.c_str());
    return by_letters != 0 ? by_letters < 0 : a.name < b.name;
}

void put_wide_listing(const std::vector<Listed>& files)
{
    std::string line;
    std::size_t column = 0;
    auto end_line = [&] {
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::printf("%s\n", line.c_str());
        line.clear();
        column = 0;
    };
    for (const Listed& file : files) {
        const std::string shown = shown_name(file.name);
        // A name too long for its column takes the next ones too, with at least one blank after it.
        std::size_t spans = (shown.size() + 1 + wide_column_width - 1) / wide_column_width;
        if (column > 0 && column + spans > wide_columns) {
            end_line();
        }
        line += shown;
        line.append(spans * wide_column_width - shown.size(), ' ');
        column += spans;
        if (column >= wide_columns) {
            end_line();
        }
    }
    if (column > 0) {
        end_line();
    }
}

// What DIR is asked for: a pattern, and whether the listing is wide; none, with the line that says
// why written, for a switch it does not take or a second pattern.
struct DirRequest {
    std::string pattern;
    bool wide = false;
};

std::optional<DirRequest> parse_dir_arguments(const std::vector<std::string>& arguments)
{
    DirRequest request;
    for (const std::string& argument : arguments) {
        if (argument.size() == 2 && argument[0] == '/' && std::isalpha(static_cast<unsigned char>(argument[1]))) {
            if (std::toupper(static_cast<unsigned char>(argument[1])) != 'W') {
                std::printf("Invalid switch - %s\n", shown_name(argument).c_str());
                return std::nullopt;
            }
            request.wide = true;
        } else if (request.pattern.empty()) {
            request.pattern = argument;
        } else {
            std::printf("Too many parameters - %s\n", shown_name(argument).c_str());
            return std::nullopt;
        }
    }
    return request;
}

// The folder a DIR pattern lists and the pattern of names in it ("*" for all).
struct DirPlace {
    std::string folder = ".";
    std::string leaf;
};

DirPlace split_dir_pattern(std::string pattern)
{
    // The folder part: before the last separator; DOS's backslash separates folders too.
    std::replace(pattern.begin(), pattern.end(), '\\', '/');
    DirPlace place;
    place.leaf = pattern;
    struct stat info {};
    if (!pattern.empty() && stat(pattern.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        place.folder = pattern;
        place.leaf.clear();
    } else if (std::string::size_type slash = pattern.rfind('/'); slash != std::string::npos) {
        place.folder = slash == 0 ? "/" : pattern.substr(0, slash);
        place.leaf = pattern.substr(slash + 1);
    }
    if (place.leaf.empty() || place.leaf == "*.*") {
        place.leaf.assign(1, '*');
    }
    return place;
}

// The files of the folder whose names match, unsorted; none, with the line that says why written,
// when the folder cannot be read.
std::optional<std::vector<Listed>> read_dir_files(const DirPlace& place)
{
    DIR* dir = opendir(place.folder.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) {
            std::printf("Path not found\n");
        } else {
            std::printf("%s: %s\n", shown_name(place.folder).c_str(), error_text(errno));
        }
        return std::nullopt;
    }
    std::vector<Listed> files;
    struct stat info {};
    while (const dirent* entry = readdir(dir)) {
        // Names that begin with a dot are hidden unless the pattern asks for them.
        if (entry->d_name[0] == '.' && place.leaf[0] != '.') {
            continue;
        }
        if (!matches_pattern(entry->d_name, place.leaf.c_str())) {
            continue;
        }
        std::string path = place.folder + "/" + entry->d_name;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;  // folders, devices and dangling links are not files
        }
        files.push_back({entry->d_name, static_cast<long long>(info.st_size)});
    }
    closedir(dir);
    return files;
}

// DIR [pattern] [/W]: the files of a folder that match the pattern.
int list_directory(const std::vector<std::string>& arguments)
{
    const std::optional<DirRequest> request = parse_dir_arguments(arguments);
    if (!request) {
        return -1;
    }
    std::optional<std::vector<Listed>> listed = read_dir_files(split_dir_pattern(request->pattern));
    if (!listed) {
        std::fflush(stdout);
        return 0;
    }
    std::vector<Listed>& files = *listed;
    if (files.empty()) {
        std::printf("File not found\n");
        std::fflush(stdout);
        return 0;
    }
    std::sort(files.begin(), files.end(), listed_before);
    long long total = 0;
    for (const Listed& file : files) {
        total += file.size;
    }
    if (request->wide) {
        put_wide_listing(files);
    } else {
        for (const Listed& file : files) {
            std::printf("%-*s %10lld\n", long_name_width, shown_name(file.name).c_str(), file.size);
        }
    }
    std::printf("%9zu file(s) %12lld bytes\n", files.size(), total);
    std::fflush(stdout);
    return 0;
}

}  // namespace

void put_line(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}

void put_formatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

namespace {

ConsoleListeners console_listeners;

}  // namespace

void set_console_listeners(const ConsoleListeners& listeners) { console_listeners = listeners; }

void sound_bell()
{
    std::printf("%c", bell_character);
    std::fflush(stdout);
    if (console_listeners.bell != nullptr) {
        console_listeners.bell();
    }
}

void report_error(const char* text, int error_code)
{
    const std::string line = failure_line(text, error_code);
    // What the program wrote before goes out first, so that the two streams read in order.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (console_listeners.error_line != nullptr) {
        console_listeners.error_line(line);
    }
}

void report_error(const char* text)
{
    report_error(text, errno);
}

LineInput read_line(char* buffer, std::size_t size)
{
    // A prompt written without a newline shows before the program waits.
    std::fflush(stdout);

    // One character more than fits is kept, so that a carriage return before the newline can still
    // be told from text.
    std::string line;
    bool dropped = false;
    bool any = false;
    // A line longer than the bound, or an input that never ends its line, is not read to its end.
    const std::size_t most = std::max(max_line_read, size + 1);
    std::size_t taken = 0;
    int c;
    while (taken < most && (c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        ++taken;
        if (line.size() < size) {
            line.push_back(static_cast<char>(c));
        } else {
            dropped = true;
        }
    }
    if (!dropped && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (size == 0) {
        return any ? LineInput::too_long : LineInput::end_of_input;
    }
    if (!any) {
        buffer[0] = '\0';
        return LineInput::end_of_input;
    }
    bool fits = !dropped && line.size() < size;
    std::size_t kept = std::min(line.size(), size - 1);
    std::memcpy(buffer, line.data(), kept);
    buffer[kept] = '\0';
    return fits ? LineInput::ok : LineInput::too_long;
}

int run_command(const char* command)
{
    std::fflush(stdout);
    std::string text = command != nullptr ? command : "";
    std::size_t at = 0;
    while (at < text.size() && is_blank(text[at])) {
        ++at;
    }
    if (at == text.size()) {
        return 0;  // an empty command line does nothing
    }
    std::size_t word_end = at;
    while (word_end < text.size() && !is_blank(text[word_end]) && text[word_end] != '/') {
        ++word_end;
    }
    std::string word = text.substr(at, word_end - at);

    std::vector<std::string> arguments;
    at = word_end;
    while (at < text.size()) {
        if (is_blank(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !is_blank(text[end])) {
            ++end;
        }
        arguments.push_back(text.substr(at, end - at));
        at = end;
    }

    if (strcasecmp(word.c_str(), "DIR") == 0) {
        return list_directory(arguments);
    }
    std::printf("Bad command or file name\n");
    std::fflush(stdout);
    return -1;
}
