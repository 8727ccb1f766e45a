// The film: screens held for their run time, encoded by ffmpeg as H.264 in
// MP4 at twice the size without smoothing; and every way making it can fail
// reported, with no film file left behind. Tests that need the real ffmpeg
// are skipped where it is missing; the failures use stand-in programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedPath.h"
#include "TestMachine.h"
#include "platform/Palette.h"
#include "platform/Video.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedPath;

bool HaveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") ==
           0;
}

// What a command prints on stdout.
std::string Output(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            text.append(buffer.data(), got);
        pclose(pipe);
    }
    return text;
}

// The film's pictures as shown: each from its time on, decoded to RGB.
class Film {
  public:
    explicit Film(const std::string& path)
        : raw_(Output("ffmpeg -v error -i " + path +
                      " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -")) {
        std::istringstream times(
            Output("ffprobe -v error -select_streams v -show_entries frame=pts_time -of "
                   "default=noprint_wrappers=1:nokey=1 " +
                   path));
        double time;
        while (times >> time) times_.push_back(time);
    }
    std::size_t Pictures() const { return times_.size(); }
    // The RGB of pixel (x, y) of the picture shown at `seconds`.
    std::array<int, 3> PixelAt(double seconds, int x, int y) const {
        std::size_t shown = 0;
        for (std::size_t i = 0; i < times_.size(); ++i)
            if (times_[i] <= seconds) shown = i;
        const std::size_t at = shown * kPictureBytes + (static_cast<std::size_t>(y) * 1280 + x) * 3;
        if (raw_.size() < at + 3) return {-1, -1, -1};
        return {static_cast<unsigned char>(raw_[at]), static_cast<unsigned char>(raw_[at + 1]),
                static_cast<unsigned char>(raw_[at + 2])};
    }

  private:
    static constexpr std::size_t kPictureBytes = 1280 * 960 * 3;
    std::string raw_;
    std::vector<double> times_;
};

// Within the loss of H.264 of the palette colour.
void ExpectColour(const std::array<int, 3>& rgb, int index, const std::string& where) {
    const std::uint32_t want = platform::kEgaPalette[index];
    const int expected[3] = {static_cast<int>(want >> 16), static_cast<int>((want >> 8) & 0xFF),
                             static_cast<int>(want & 0xFF)};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], expected[c], 12) << where << " channel " << c;
}

TEST(Video, EachScreenIsHeldForItsRunTimeAtTwiceTheSize) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg here";
    testing_support::TestMachine tm;
    std::string error;
    auto video = platform::VideoRecorder::Start("film.mp4", error);
    ASSERT_NE(video, nullptr) << error;
    platform::Framebuffer& screen = tm.screen();
    platform::CursorOverlay cursor;

    screen.Clear(1);  // blue for 300 ms
    video->Picture(1000, screen, cursor);
    video->Picture(1100, screen, cursor);  // the same screen goes on
    screen.Clear(4);                       // red, replaced at the moment it appeared: never seen
    video->Picture(1300, screen, cursor);
    screen.Clear(14);  // yellow for 5 s, a white pixel in its corner
    screen.Set(0, 0, 15);
    video->Picture(1300, screen, cursor);
    screen.Clear(2);  // green to the end
    video->Picture(6300, screen, cursor);
    video->Picture(6000, screen, cursor);  // time does not go back
    ASSERT_TRUE(video->Finish(7000, error)) << error;
    EXPECT_EQ(video->Pictures(), 3u);
    EXPECT_EQ(video->Length(), 6000 + platform::VideoRecorder::kFinalHoldMs);
    EXPECT_TRUE(fs::is_regular_file("film.mp4"));
    // The working folder is gone.
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".market-video"), std::string::npos);

    const std::string probe = Output(
        "ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height "
        "-show_entries format=format_name,duration -of default=noprint_wrappers=1 film.mp4");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=1280"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=960"), std::string::npos) << probe;
    EXPECT_NE(probe.find("format_name=mov,mp4"), std::string::npos) << probe;
    const std::size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    EXPECT_NEAR(std::stod(probe.substr(at + 9)), 6.3, 0.05) << probe;

    const Film film("film.mp4");
    EXPECT_EQ(film.Pictures(), 4u);  // the last one named again gives the end
    ExpectColour(film.PixelAt(0.15, 640, 480), 1, "blue at 0.15 s");
    ExpectColour(film.PixelAt(0.31, 640, 480), 14, "yellow at 0.31 s");
    ExpectColour(film.PixelAt(5.29, 640, 480), 14, "yellow at 5.29 s");
    ExpectColour(film.PixelAt(5.31, 640, 480), 2, "green at 5.31 s");
    // The white pixel is a whole 2x2 block, its neighbours untouched.
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        ExpectColour(film.PixelAt(2.0, x, y), 15, "white pixel");
    ExpectColour(film.PixelAt(2.0, 2, 0), 14, "beside the white pixel");
    ExpectColour(film.PixelAt(2.0, 0, 2), 14, "under the white pixel");
}

void WriteProgram(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

TEST(Video, AMissingOrFailingEncoderIsReportedAndLeavesNoFilm) {
    testing_support::TestMachine tm;
    const fs::path bin = tm.directory() / "bin";
    fs::create_directories(bin);
    // An ffmpeg in the working directory is never started.
    WriteProgram(tm.directory() / "ffmpeg", "#!/bin/sh\necho 'Encoder libx264'\n");
    const std::string answersEncoder =
        "#!/bin/sh\ncase \"$*\" in *encoder=libx264*) echo 'Encoder libx264 [H.264]'; exit 0;; "
        "esac\n";
    struct Case {
        const char* name;
        std::string program;  // empty: none on PATH
        bool starts;
        const char* said;
    };
    const Case cases[] = {
        {"no ffmpeg", "", false, "no ffmpeg on PATH"},
        {"no libx264", "#!/bin/sh\necho \"Codec 'libx264' is not recognized\"\n", false,
         "has no H.264 encoder"},
        {"encoding fails", answersEncoder + "echo 'No space left on device' >&2\nexit 1\n", true,
         "ffmpeg could not make the video"},
        {"empty result", answersEncoder + "for a; do last=$a; done\n: > \"${last#file:}\"\n", true,
         "ffmpeg left no video"},
    };
    for (const Case& c : cases) {
        fs::remove(bin / "ffmpeg");
        if (!c.program.empty()) WriteProgram(bin / "ffmpeg", c.program);
        ScopedPath path(":" + bin.string());
        std::string error;
        auto video = platform::VideoRecorder::Start("film.mp4", error);
        if (!c.starts) {
            EXPECT_EQ(video, nullptr) << c.name;
            EXPECT_NE(error.find(c.said), std::string::npos) << c.name << ": " << error;
            EXPECT_FALSE(fs::exists("film.mp4")) << c.name;
            continue;
        }
        ASSERT_NE(video, nullptr) << c.name << ": " << error;
        video->Picture(0, tm.screen(), tm.machine().cursor);
        EXPECT_FALSE(video->Finish(300, error)) << c.name;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(fs::exists("film.mp4")) << c.name;
    }
    std::string error;
    EXPECT_EQ(platform::VideoRecorder::Start("no-such-directory/film.mp4", error), nullptr);
    EXPECT_NE(error.find("cannot write the video"), std::string::npos) << error;
}

}  // namespace
