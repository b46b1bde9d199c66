#include "session/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/characters.h"
#include "core/output.h"
#include "core/time_text.h"
#include "session/correction_keys.h"
#include "session/journal_recorder.h"
#include "session/replay_driver.h"

namespace tvx {

void ReportText::put(std::string_view text) {
    bytes_.append(text);
    column_ += characterCount(text);  // UTF-8: a zone is 14 characters, not bytes
}

void ReportText::lineEnd() {
    bytes_ += "\r\n";
    column_ = 0;
}

namespace {

namespace fs = std::filesystem;

std::string reasonOf(int error) { return std::strerror(error); }

constexpr int kMostLinks = 40;  // as many links as the kernel follows in one path
constexpr std::string_view kTempSuffix = ".tvx-tmp";

// Writes every byte to an open descriptor; the errno of a failure, or 0.
int writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// 0 when the user may write `path` (a file; a folder, to make files in), else the errno.
// Root passes every access() check, so a file or folder whose mode lets nobody write counts
// as write-protected for every user, root included.
int writeRefusal(const std::string& path, const struct stat& st, int accessMode) {
    if ((st.st_mode & 0222) == 0) return EACCES;
    if (::access(path.c_str(), accessMode) != 0) return errno;
    return 0;
}

// Follows `path` through symbolic links to the file they lead to, which need not exist yet;
// `links` counts the links followed. The reason when they cannot be followed.
std::optional<std::string> followLinks(fs::path& path, int& links) {
    for (links = 0;; ++links) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
        if (links == kMostLinks) return reasonOf(ELOOP);
        fs::path to = fs::read_symlink(path, ec);
        if (ec) return ec.message();
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
}

// Gives an open file the room for `size` bytes without changing its length, so that a full
// disk refuses before any of the old text is overwritten. File systems without it skip it.
int reserveRoom(int fd, std::size_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
#else
    (void)fd;
    (void)size;
#endif
    return 0;
}

// Writes over an existing file or device as it stands: the file keeps its name, links, owner
// and mode. A regular file gets its room first, is cut to the new length and synced.
std::optional<std::string> writeInPlace(const std::string& path, const std::string& bytes) {
    // Opened without waiting, so a pipe that nobody reads is refused at once.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return reasonOf(errno);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = regular ? reserveRoom(fd, bytes.size()) : 0;
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0 && regular && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        error = errno;
    if (error == 0 && regular && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return reasonOf(error);
    return std::nullopt;
}

// The temporary file of a save: hidden beside the report and named after it, so that the next
// save of the same name removes one left behind by a save that was killed half-way.
std::string tempPathFor(const fs::path& target, const fs::path& folder) {
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = 255;
    std::string name = "." + target.filename().string();
    const std::size_t room = static_cast<std::size_t>(longest) - kTempSuffix.size();
    if (name.size() > room) name.resize(room);
    return (target.parent_path() / (name + std::string(kTempSuffix))).string();
}

// Makes the new name of a renamed file lasting: the folder itself is synced.
int syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;  // a folder that cannot be read cannot be synced; the file is in place
    int error = (::fsync(fd) != 0 && errno != EINVAL) ? errno : 0;
    ::close(fd);
    return error;
}

// Writes `bytes` into the temporary file and renames it over `target`, then syncs the folder.
// An old file (`old`) keeps its mode, owner and group; where the new file cannot take them (the
// old one belongs to another user) or cannot be made at all, `inPlace` tells the caller to
// write the old file in place instead. The errno of a failure, or 0; nothing is left behind.
int writeAndRename(const fs::path& target, const fs::path& folder, const std::string& temp,
                   const std::string& bytes, const struct stat* old, bool& inPlace) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        inPlace = old != nullptr && (errno == EACCES || errno == EPERM);
        return errno;
    }
    int error = 0;
    struct stat made {};
    if (old != nullptr && ::fstat(fd, &made) == 0 &&
        (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        error = errno;
        inPlace = true;
    }
    if (error == 0 && old != nullptr && ::fchmod(fd, old->st_mode & 07777) != 0) error = errno;
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    return syncFolder(folder);
}

// The path cut to `room` characters in its middle, so its start and its file name both show;
// characters, not bytes, so a name in any script is cut between its letters.
std::string shortenedPath(const std::string& path, std::size_t room) {
    constexpr std::u32string_view kEllipsis = U"...";
    const std::u32string characters = charactersOf(path);
    if (characters.size() <= room) return path;
    const std::size_t head = (room - kEllipsis.size()) / 3;
    const std::size_t tail = room - kEllipsis.size() - head;
    return textOf(characters.substr(0, head)) + textOf(kEllipsis) +
           textOf(characters.substr(characters.size() - tail));
}

// Words over rows of at most `width` characters, each row begun with `indent`; a word longer
// than a row is carried on into the next.
std::vector<std::string> wrapWords(const std::vector<std::string>& words, const std::string& indent,
                                   std::size_t width) {
    std::vector<std::string> rows;
    std::string row = indent;
    for (std::string_view word : words) {
        if (row.size() > indent.size() && row.size() + 1 + word.size() > width) {
            rows.push_back(row);
            row = indent;
        }
        if (row.size() > indent.size()) row += ' ';
        while (row.size() + word.size() > width) {
            const std::size_t take = width - row.size();
            row += word.substr(0, take);
            word.remove_prefix(take);
            rows.push_back(row);
            row = indent;
        }
        row += word;
    }
    rows.push_back(row);
    return rows;
}

}  // namespace

std::optional<std::string> writeFileSafely(const std::string& path, const std::string& bytes) {
    if (path.empty()) return std::string("no file name was given");
    fs::path target(path);
    int links = 0;
    if (auto failure = followLinks(target, links)) return failure;
    std::error_code ec;
    auto status = fs::status(target, ec);
    if (fs::is_directory(status)) return std::string("that is a folder, not a file");
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or pipe is written as it is; it cannot be replaced by renaming.
        return writeInPlace(target.string(), bytes);
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) {
        return std::string(links > 0 ? "the link leads into a folder that does not exist"
                                     : "the folder does not exist");
    }

    const std::string temp = tempPathFor(target, folder);
    ::unlink(temp.c_str());  // left by a save that was killed half-way

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (int refusal = writeRefusal(target.string(), old, W_OK)) return reasonOf(refusal);
    }
    struct stat dir {};
    int folderRefusal =
        ::stat(folder.c_str(), &dir) == 0 ? writeRefusal(folder.string(), dir, W_OK | X_OK) : errno;
    if (folderRefusal != 0) {
        // No new file may be made beside the report: one that may be written is written in place.
        if (!exists) return reasonOf(folderRefusal);
        return writeInPlace(target.string(), bytes);
    }
    // Renaming would part a file with other names (hard links) from them: written in place.
    if (exists && old.st_nlink > 1) return writeInPlace(target.string(), bytes);

    bool inPlace = false;
    int error = writeAndRename(target, folder, temp, bytes, exists ? &old : nullptr, inPlace);
    if (error == 0) return std::nullopt;
    if (inPlace) return writeInPlace(target.string(), bytes);
    return reasonOf(error);
}

std::vector<std::string> saveFailureRows(const std::string& name, const std::string& reason) {
    constexpr std::size_t kWidth = 79;
    const std::string lead = "  Not saved: ";
    const std::string prompt = "Press any key.";
    const std::string shown = name.empty() ? std::string("(no name)") : name;
    std::string oneRow = lead + shown + ": " + reason + ". " + prompt;
    if (oneRow.size() <= kWidth) return {oneRow};
    // The path is shortened to its row; the reason and the prompt follow whole, word by word.
    std::vector<std::string> rows{lead + shortenedPath(shown, kWidth - lead.size() - 1) + ":"};
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t blank; (blank = reason.find(' ', start)) != std::string::npos;
         start = blank + 1) {
        words.push_back(reason.substr(start, blank - start));
    }
    words.push_back(reason.substr(start) + ".");
    words.push_back(prompt);
    for (std::string& row : wrapWords(words, "  ", kWidth)) rows.push_back(std::move(row));
    return rows;
}

void saveReport(Context& ctx, const std::function<void(TextSink&)>& write) {
    Console& con = ctx.con;
    con.moveCursor(10, 1);
    std::string name = con.askText("  TYPE IN THE COMPLETE FILE NAME, 'name.suf'");
    std::optional<std::string> failure;
    if (ctx.replay) {
        failure = ctx.replay->recordedSaveFailure();  // a replay writes nothing
    } else {
        ReportText report;
        write(report);
        failure = writeFileSafely(name, report.bytes());
    }
    if (ctx.journal) ctx.journal->saved(failure);
    if (failure) {
        // The file and the reason under the question, kept above row 25; every recorded value
        // stays as it was.
        const std::vector<std::string> rows = saveFailureRows(name, *failure);
        const int count = static_cast<int>(rows.size());
        const int first = std::max(1, std::min(con.cursorRow(), kTextRows - count + 1));
        for (int i = 0; i < count; ++i) {
            std::string row = rows[static_cast<std::size_t>(i)];
            row.resize(kColumns, ' ');
            con.writeAt(first + i, 1, row);
        }
        con.moveCursor(first + count - 1, static_cast<int>(rows.back().size()) + 1);
        con.waitAnyKey();
    }
}

void writeReportHeader(TextSink& out, std::string_view brandWord, std::string_view version,
                       int versionWidth) {
    std::string brand = std::string(27, ' ') + "VELDO RACING " + std::string(brandWord);
    brand.resize(77, ' ');
    writeLine(out, brand);
    std::string line2 = std::string(16, ' ') + "TORVANEX  " + std::string(version);
    if (static_cast<int>(line2.size()) < versionWidth)
        line2.resize(static_cast<std::size_t>(versionWidth), ' ');
    writeLine(out, line2);
    writeLine(out, "");
}

std::optional<LapStatistics> gatherLapStatistics(const SessionState& state, int column, int rows) {
    LapStatistics st;
    for (int n = 1; n <= rows; ++n) {
        const std::string& line = state.history(column, n);
        if (line.empty()) break;  // the driver's laps end at the first empty entry
        Hundredths t = lapLineSeconds(line);
        if (t <= Hundredths{}) continue;  // a double press stored as 0:00.0 counts for nothing
        st.total += t;
        ++st.count;
        if (lineNotCounting(line)) continue;  // on the track, but no measure of its pace
        if (st.counting == 0) {
            st.fastest = st.slowest = t;
        } else {
            if (t < st.fastest) st.fastest = t;
            if (t > st.slowest) st.slowest = t;
        }
        st.countingTotal += t;
        ++st.counting;
    }
    if (st.count == 0) return std::nullopt;
    return st;
}

bool writeMarksLegend(TextSink& out, const SessionState& state, int columns, int rows) {
    for (int c = 1; c <= columns; ++c) {
        for (int n = 1; n <= rows; ++n) {
            const std::string& line = state.history(c, n);
            if (!line.empty() && line.back() != ' ') {
                writeLine(out, kMarksLegend);
                return true;
            }
        }
    }
    return false;
}

void writeStatisticsBlock(TextSink& out, std::string_view driverName, const LapStatistics& st,
                          double trackLength, int unitsSign) {
    const char* unit = unitsSign == 1 ? " kph" : " mph";
    // Length per hour, exactly: the track length as entered times the hundredths of an hour
    // times the laps, over their hundredths; so a half-mile lap of 1:04.0 is 28.125 mph and
    // shows 28.13.
    auto speed = [&](Hundredths time, int laps) {
        Ratio r = decimalValueOf(time.count() > 0 ? trackLength : 0.0);  // no lap counts: 0
        if (time.count() <= 0) return r;
        r.times(static_cast<std::uint64_t>(Hundredths{std::chrono::hours{1}}.count()))
            .times(static_cast<std::uint64_t>(laps));
        r.dividedBy(static_cast<std::uint64_t>(time.count()));
        return r;
    };
    // Laps that do not count are in the total and the count, and in no other figure.
    const Hundredths average = st.counting > 0 ? st.countingTotal / st.counting : Hundredths{};
    writeLine(out, "");
    writeLine(out, "                          Driver = " + std::string(driverName));
    writeText(out, "  Total track time = " + timeText(st.total, 0));
    writeText(out, "       Completed laps = ");
    writeNumber(out, st.count);
    out.lineEnd();
    writeText(out, "      Fast laptime = " + timeText(st.fastest, 1));
    writeUsing(out, std::string("     Fast lap speed = ###.##") + unit, speed(st.fastest, 1));
    out.lineEnd();
    writeText(out, "      Slow laptime = " + timeText(st.slowest, 1));
    writeUsing(out, std::string("     Slow lap speed = ###.##") + unit, speed(st.slowest, 1));
    out.lineEnd();
    writeText(out, "   Average laptime = " + timeText(average, 1));
    writeUsing(out, std::string("  Average lap speed = ###.##") + unit,
               speed(st.countingTotal, st.counting));
    out.lineEnd();
}

}  // namespace tvx
