// The recording's way to disk on its own: a file appears only with whole lines in it, under the next free number;
// a frame that finds the ring full is refused at once (never made to wait), and the memory stays the ring's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "recorder/recording_stream.hpp"
#include "tests/support/program.hpp"

namespace {

namespace fs = std::filesystem;
using atsrecord::RecordingStream;

struct Log {
    std::string lines;
    static void add(void* self, const std::string& line) noexcept { static_cast<Log*>(self)->lines += line + "\n"; }
};

class Stream : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_ / "records"); }
    void begin() { stream_.begin((dir_ / "records").string(), "records", "p", Log::add, &log_); }
    std::size_t files() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_ / "records"), fs::directory_iterator()));
    }

    atstest::TestFolder dir_{"recording-stream"};
    Log log_;
    RecordingStream stream_;
};

// Nothing published, nothing on disk: lines appended but not published, and a line begun, leave no file.
TEST_F(Stream, NoFileBeforeWholeLinesArePublished) {
    begin();
    ASSERT_TRUE(stream_.append("plugin p\nElapse spe"));
    stream_.stopWriter();
    stream_.drain();
    EXPECT_EQ(files(), 0u);
    stream_.discard();
    EXPECT_EQ(files(), 0u);
    EXPECT_EQ(log_.lines, "");
}

// Published lines reach the file, never the line begun after them; older recordings keep their numbers, and the
// file of a name of its own is gone.
TEST_F(Stream, WholeLinesUnderTheNextFreeNumber) {
    atstest::writeFile(dir_ / "records/p-0001.script", "older\n");
    begin();
    ASSERT_TRUE(stream_.append("plugin p\nElapse speed=1\nElapse spe"));
    stream_.publish();
    stream_.end();
    EXPECT_EQ(atstest::readFile(dir_ / "records/p-0001.script"), "older\n");
    EXPECT_EQ(atstest::readFile(dir_ / "records/p-0002.script"), "plugin p\nElapse speed=1\n");
    EXPECT_EQ(files(), 2u) << "a file of its own left behind";
    EXPECT_EQ(log_.lines, "");
}

// A writer that has fallen behind (here: nothing published for it to take) never makes a frame wait: the ring
// takes text up to its size and refuses the rest at once.
TEST_F(Stream, AFullRingRefusesAtOnce) {
    begin();
    const std::string chunk(4096, 'x');
    std::size_t taken = 0;
    while (stream_.append(chunk)) taken += chunk.size();
    EXPECT_EQ(taken, RecordingStream::ringSize);
    EXPECT_FALSE(stream_.append("x"));
    stream_.discard();
    EXPECT_EQ(files(), 0u);
}

}  // namespace
