#pragma once
// Files for tests: a temporary folder of their own, working in it, reading and writing files.
#include <filesystem>
#include <string>

namespace tvx::test {

// A fresh folder under the system's temporary folder, removed with everything in it (whatever
// modes a test left on it).
struct TempFolder {
    explicit TempFolder(const std::string& prefix = "tvx-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

// The current folder for as long as it lives; the one before afterwards.
struct WorkingDir {
    explicit WorkingDir(const std::filesystem::path& dir);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;
    std::filesystem::path old;
};

// The bytes of a file (empty when it cannot be read), and a file written with the bytes.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The bytes of tests/fixtures/<name>.
std::string fixtureText(const std::string& name);

}  // namespace tvx::test
