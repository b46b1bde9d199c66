#include "core/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/output.h"
#include "core/time_text.h"
#include "shell/main_menu.h"

namespace tvx {

void ReportText::put(std::string_view text) {
    bytes_.append(text);
    column_ += static_cast<int>(text.size());
}

void ReportText::lineEnd() {
    bytes_ += "\r\n";
    column_ = 0;
}

namespace {

std::string reasonOf(int error) { return std::strerror(error); }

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

std::optional<std::string> writeInPlace(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return reasonOf(errno);
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return reasonOf(error);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writeFileSafely(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    if (path.empty()) return std::string("no file name was given");
    std::error_code ec;
    fs::path target(path);
    auto status = fs::symlink_status(target, ec);
    if (fs::is_symlink(status)) {
        fs::path resolved = fs::canonical(target, ec);
        if (ec) return "the link leads nowhere (" + ec.message() + ")";
        target = resolved;
        status = fs::status(target, ec);
    }
    if (fs::is_directory(status)) return std::string("that is a folder, not a file");
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or pipe is written as it is; it cannot be replaced by renaming.
        return writeInPlace(target.string(), bytes);
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) return std::string("the folder does not exist");

    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return reasonOf(errno);
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    // The file gets the permissions a newly created one would have, or those of the old one.
    mode_t mode = 0666;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return reasonOf(error);
    }
    return std::nullopt;
}

void saveReport(Context& ctx, const std::function<void(TextSink&)>& write) {
    Console& con = ctx.con;
    con.moveCursor(10, 1);
    std::string name = con.askText("  TYPE IN THE COMPLETE FILE NAME, 'name.suf'");
    ReportText report;
    write(report);
    if (auto failure = writeFileSafely(name, report.bytes())) {
        // One line naming the file and the reason; every recorded value stays as it was.
        std::string tail = ": " + *failure + ". Press any key.";
        std::string shown = name;
        std::size_t room = 79 - std::string("  Not saved: ").size() - tail.size();
        if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room > 3 ? room - 3 : 0));
        std::string message = "  Not saved: " + (name.empty() ? std::string("(no name)") : shown) + tail;
        if (message.size() > 79) message.resize(79);
        con.writeText(message);
        con.waitAnyKey();
    }
    redrawMenuScreen(con);
}

void writeReportHeader(TextSink& out, std::string_view brandWord, std::string_view version,
                       int versionWidth) {
    std::string brand = std::string(27, ' ') + "VELDO RACING " + std::string(brandWord);
    brand.resize(77, ' ');
    writeLine(out, brand);
    std::string line2 = std::string(16, ' ') + "TORVANEX  " + std::string(version);
    if (static_cast<int>(line2.size()) < versionWidth) line2.resize(static_cast<std::size_t>(versionWidth), ' ');
    writeLine(out, line2);
    writeLine(out, "");
}

std::optional<LapStatistics> gatherLapStatistics(const SessionState& state, int column, int rows) {
    LapStatistics st;
    for (int n = 1; n <= rows; ++n) {
        const std::string& line = state.history(column, n);
        if (line.empty()) break;  // the driver's laps end at the first empty entry
        Hundredths t = lapLineSeconds(line);
        if (t <= 0) continue;  // a double press stored as 0:00.0 counts for nothing
        if (st.count == 0) {
            st.fastest = st.slowest = t;
        } else {
            if (t < st.fastest) st.fastest = t;
            if (t > st.slowest) st.slowest = t;
        }
        st.total += t;
        ++st.count;
    }
    if (st.count == 0) return std::nullopt;
    return st;
}

void writeStatisticsBlock(TextSink& out, std::string_view driverName, const LapStatistics& st,
                          double trackLength, int unitsSign) {
    const char* unit = unitsSign == 1 ? " kph" : " mph";
    // Length per hour, exactly: the track length as entered times 360000 times the laps, over
    // their hundredths; so a half-mile lap of 1:04.0 is 28.125 mph and shows 28.13.
    auto speed = [&](Hundredths hundredths, int laps) {
        Ratio r = decimalValueOf(trackLength);
        r.times(360000).times(static_cast<std::uint64_t>(laps));
        r.dividedBy(static_cast<std::uint64_t>(hundredths));
        return r;
    };
    Hundredths average = st.total / st.count;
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
    writeUsing(out, std::string("  Average lap speed = ###.##") + unit, speed(st.total, st.count));
    out.lineEnd();
}

}  // namespace tvx
