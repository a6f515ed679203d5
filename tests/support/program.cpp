#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace atstest {

TestFolder::TestFolder(std::string_view prefix) {
    // Needs a running test, since current_test_info() is null outside one.
    std::string name = std::string(prefix) + "-" + std::to_string(getpid()) + "-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterised tests contain a slash, which would otherwise split the name into
    // nested folders.
    std::replace(name.begin(), name.end(), '/', '-');
    path_.reset(new std::filesystem::path(std::filesystem::temp_directory_path() / name));
    std::filesystem::remove_all(*path_);
    std::filesystem::create_directories(*path_);
}

void TestFolder::Remove::operator()(const std::filesystem::path* path) const noexcept {
    std::error_code ignored;
    std::filesystem::permissions(*path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(*path, ignored);
    delete path;
}

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> splitCommand(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> command;
    for (std::string w; words >> w;) command.push_back(w);
    return command;
}

Ran runProgram(const Run& run, const fs::path& scratch) {
    const fs::path out = scratch / "stdout";
    const fs::path err = scratch / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        // Both files are opened before chdir, so a relative scratch path still means the parent's
        // folder.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        // Setup failures end with 127, like a failed execvp below; _exit avoids flushing stdio
        // buffers inherited from the test process.
        if (o < 0 || e < 0 || in < 0 || ::chdir(run.dir.c_str()) != 0) _exit(127);
        dup2(o, 1);
        dup2(e, 2);
        dup2(in, 0);
        if (run.fileSizeLimit >= 0) {
            // A write past the limit then fails with EFBIG instead of ending the program with SIGXFSZ.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(run.fileSizeLimit), static_cast<rlim_t>(run.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        std::vector<char*> argv;
        for (const auto& word : run.command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Ran ran;
    // A program ended by signal 9 gives 137.
    ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ran.out = readFile(out);
    ran.err = readFile(err);
    for (std::size_t at = ran.err.find("\r\n"); at != std::string::npos; at = ran.err.find("\r\n", at)) {
        ran.err.erase(at, 1);
    }
    return ran;
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), dir).string();
        if (it->is_symlink()) files[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) files[name] = "folder";
        else files[name] = readFile(it->path());
    }
    return files;
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string environment(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : otherwise;
}

}  // namespace atstest
