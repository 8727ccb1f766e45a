#include "platform/Video.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Palette.h"
#include "platform/Png.h"
#include "platform/ProgramRunner.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Runs the program with these arguments (arguments[0] is its name), its
// output and errors into files, in a process group of its own so that
// Ctrl+C at the terminal does not cut it off. The exit status, or -1 when
// it could not be run.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outputPath, const std::string& errorPath) {
    std::vector<char*> argv;
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program's error output on one line (its first 400 bytes).
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text.substr(0, 400)) {
        if (c == '\r') continue;
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ') line += "; ";
            continue;
        }
        line += c;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
    return line.empty() ? "no message" : line;
}

}  // namespace

VideoRecorder::VideoRecorder(std::string path, std::string ffmpeg, std::string folder)
    : path_(std::move(path)), ffmpeg_(std::move(ffmpeg)), folder_(std::move(folder)) {}

VideoRecorder::~VideoRecorder() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::unique_ptr<VideoRecorder> VideoRecorder::Start(const std::string& path, std::string& error) {
    std::error_code fsError;
    const fs::path film = fs::absolute(path, fsError);
    const bool existed = fs::exists(film, fsError);
    std::FILE* probe = std::fopen(film.c_str(), "ab");
    if (probe == nullptr) {
        error = "cannot write the video " + film.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fclose(probe);
    if (!existed) fs::remove(film, fsError);

    // Along PATH only: the film is made wherever the run is, and a program
    // of that name lying there is not to be started.
    const std::string ffmpeg = FindOnPath("ffmpeg", false);
    if (ffmpeg.empty()) {
        error = "no ffmpeg on PATH to make the video " + film.string() +
                " (Debian's package ffmpeg; scripts/bootstrap installs it)";
        return nullptr;
    }
    std::string folder = (film.parent_path() / ".market-video-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        error = "cannot make a working folder for the video in " + film.parent_path().string() +
                ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<VideoRecorder> recorder(new VideoRecorder(film.string(), ffmpeg, folder));
    const std::string answer = folder + "/encoder.txt";
    const int status = RunProgram(ffmpeg, {"ffmpeg", "-hide_banner", "-h", "encoder=libx264"},
                                  answer, folder + "/encoder-errors.txt");
    if (status != 0 || Contents(answer).find("Encoder libx264") == std::string::npos) {
        error = ffmpeg + " has no H.264 encoder (libx264) to make the video " + film.string();
        return nullptr;
    }
    return recorder;
}

bool VideoRecorder::Keep(std::int64_t until) {
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.png", entries_.size() + 1);
    if (!WriteComposedPng(folder_ + "/" + name, pending_.data())) {
        failed_ = true;
        failure_ =
            "cannot write the video's pictures into " + folder_ + ": " + std::strerror(errno);
        return false;
    }
    entries_.push_back({name, until - pendingSince_});
    return true;
}

void VideoRecorder::Picture(std::int64_t time, const Framebuffer& framebuffer,
                            const CursorOverlay& cursor) {
    if (failed_ || finished_) return;
    std::vector<std::uint8_t> screen(kScreenPixels);
    ComposeScreen(framebuffer, cursor, screen.data());
    if (!started_) {
        started_ = true;
        pendingSince_ = time;
        pending_ = std::move(screen);
        return;
    }
    if (time < pendingSince_) time = pendingSince_;
    if (screen == pending_) return;
    // A screen replaced at the very moment it appeared was never seen.
    if (time > pendingSince_ && !Keep(time)) return;
    pending_ = std::move(screen);
    pendingSince_ = time;
}

bool VideoRecorder::Finish(std::int64_t time, std::string& error) {
    if (finished_) {
        error = "the video is finished already";
        return false;
    }
    finished_ = true;
    auto fail = [&](const std::string& message) {
        error = message;
        std::error_code ignored;
        fs::remove(path_, ignored);
        return false;
    };
    if (failed_) return fail(failure_);
    if (!started_) return fail("the run showed nothing to make the video " + path_ + " of");
    if (time < pendingSince_) time = pendingSince_;
    if (!Keep(time + kFinalHoldMs)) return fail(failure_);

    // Each picture for its time; the concat reader wants the last one named
    // once more to give the one before it its duration. Each is read at a
    // millisecond time base so that the times are kept exactly.
    const std::string list = folder_ + "/film.ffconcat";
    {
        std::ofstream out(list);
        out << "ffconcat version 1.0\n";
        length_ = 0;
        for (const Entry& entry : entries_) {
            out << "file '" << entry.file << "'\noption framerate 1000\n";
            char duration[32];
            std::snprintf(duration, sizeof duration, "%lld.%03lld",
                          static_cast<long long>(entry.durationMs / 1000),
                          static_cast<long long>(entry.durationMs % 1000));
            out << "duration " << duration << "\n";
            length_ += entry.durationMs;
        }
        out << "file '" << entries_.back().file << "'\noption framerate 1000\n";
        if (!out.flush()) return fail("cannot write the video's list into " + folder_);
    }
    const std::string scale = "scale=iw*" + std::to_string(kScale) + ":ih*" +
                              std::to_string(kScale) + ":flags=neighbor,format=yuv420p";
    std::vector<std::string> arguments = {"ffmpeg",    "-hide_banner", "-nostdin",
                                          "-loglevel", "error",        "-y"};
    // The list names only our own pictures; "safe 0" lets it set their time base.
    for (const char* a : {"-f", "concat", "-safe", "0", "-i"}) arguments.push_back(a);
    arguments.push_back("file:" + list);
    arguments.push_back("-vf");
    arguments.push_back(scale);
    // Each picture keeps its own time, to the millisecond.
    for (const char* a : {"-fps_mode", "vfr", "-enc_time_base", "1:1000"}) arguments.push_back(a);
    // Four threads: as fast as more on this picture size, at half the memory.
    for (const char* a : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-threads", "4",
                          "-movflags", "+faststart", "-f", "mp4"})
        arguments.push_back(a);
    arguments.push_back("file:" + path_);
    const std::string errors = folder_ + "/ffmpeg-errors.txt";
    const int status = RunProgram(ffmpeg_, arguments, "/dev/null", errors);
    if (status != 0)
        return fail("ffmpeg could not make the video " + path_ + ": " + OneLine(Contents(errors)));
    std::error_code fsError;
    if (fs::file_size(path_, fsError) == 0 || fsError)
        return fail("ffmpeg left no video in " + path_);
    fs::remove_all(folder_, fsError);
    folder_.clear();
    return true;
}

}  // namespace platform
