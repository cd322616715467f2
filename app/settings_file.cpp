// Reading the settings file.
#include "app/private/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/messages.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// More than any list of settings needs: a file this large is not one.
constexpr size_t kMostBytes = 1 << 20;

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& text) {
    size_t from = 0;
    size_t to = text.size();
    while (from < to && IsSpace(text[from])) ++from;
    while (to > from && IsSpace(text[to - 1])) --to;
    return text.substr(from, to - from);
}

std::string Where(const fs::path& file, size_t line) {
    return ShownPath(file.string()) + ":" + std::to_string(line);
}

// Why `status` is no settings file, or empty when it is a regular file.
std::string NotAFile(const struct stat& status) {
    if (S_ISREG(status.st_mode)) return {};
    if (S_ISDIR(status.st_mode)) return "is a folder, not a settings file";
    if (S_ISFIFO(status.st_mode)) return "is a FIFO, not a settings file";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return "is a device, not a settings file";
    return "is not a regular file";
}

}  // namespace

fs::path DefaultSettingsFile(const std::string& home, const std::string& configHome) {
    fs::path config;
    if (!configHome.empty() && configHome[0] == '/') {
        config = configHome;
    } else if (!home.empty()) {
        config = fs::path(home) / ".config";
    } else {
        return {};
    }
    return config / "titleshow" / "titleshow.conf";
}

bool ParseSettings(const std::string& text, const fs::path& file, const std::string& home,
                   std::vector<Setting>& settings, std::string& error) {
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char c : line) {
            if ((uint8_t(c) < 0x20 && c != '\t') || c == 0x7F) {
                error = Where(file, number) + ": a control character in the line";
                return false;
            }
        }
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = Where(file, number) + ": " + QuoteValue(line) +
                    " is not name = value (for example scale = 3)";
            return false;
        }
        Setting setting{Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)),
                        Where(file, number)};
        if (setting.name.empty()) {
            error = Where(file, number) + ": no name before the = sign";
            return false;
        }
        std::string& value = setting.value;
        if (!value.empty() && value.front() == '"') {
            if (value.size() < 2 || value.back() != '"') {
                error = Where(file, number) + ": the value " + QuoteValue(value) +
                        " opens a double quote that it does not close";
                return false;
            }
            value = value.substr(1, value.size() - 2);
        }
        if (KindOfSetting(setting.name) == SettingKind::kPath &&
            (value == "~" || value.rfind("~/", 0) == 0)) {
            if (home.empty()) {
                error = Where(file, number) + ": " + setting.name +
                        " starts with ~, but HOME is not set";
                return false;
            }
            value = home + value.substr(1);
        }
        settings.push_back(std::move(setting));
    }
    return true;
}

bool ReadSettingsFile(const fs::path& file, bool named, const std::string& home,
                      std::vector<Setting>& settings, std::string& error) {
    const std::string shown = ShownPath(file.string());
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        // At the default place, a file that cannot be reached (a folder above it missing, not a
        // folder, or not searchable by this user, as when running as another user with the
        // same HOME) is none. One that is there and cannot be read is an error.
        if (!named && (errno == ENOENT || errno == ENOTDIR || errno == EACCES)) return true;
        error = "the settings file " + shown + ": " + std::strerror(errno);
        return false;
    }
    if (const std::string why = NotAFile(status); !why.empty()) {
        error = "the settings file " + shown + " " + why;
        return false;
    }
    // Without blocking, and checked again once open: it may have been replaced meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "the settings file " + shown + ": " + std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &status) != 0) {
        error = "the settings file " + shown + ": " + std::strerror(errno);
        return false;
    }
    if (const std::string why = NotAFile(status); !why.empty()) {
        error = "the settings file " + shown + " " + why;
        return false;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "the settings file " + shown + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
        if (text.size() > kMostBytes) {
            error = "the settings file " + shown + " is larger than 1 MB; it is no settings file";
            return false;
        }
    }
    return ParseSettings(text, file, home, settings, error);
}

std::optional<Options> OptionsWithSettings(const std::vector<std::string>& args,
                                           const std::string& home, const std::string& configHome,
                                           std::string& error) {
    auto options = ParseOptions(args, error);
    if (!options || options->help || options->version || options->noConf) return options;
    const bool named = options->conf.has_value();
    const fs::path file = named ? *options->conf : DefaultSettingsFile(home, configHome);
    if (file.empty()) return options;
    std::vector<Setting> settings;
    if (!ReadSettingsFile(file, named, home, settings, error)) return std::nullopt;
    return ParseOptions(args, error, settings);
}

}  // namespace ts
