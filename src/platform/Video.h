// The run as a film: H.264 in MP4, made by Debian's ffmpeg (with libx264)
// from the screens the run showed, each held for the time that passed until
// the next one, told at the demonstration's pace (Machine::PaceNow), so the
// film has the run's own pace whatever the clock's speed (a --speed=0 run
// makes the real-time film in a few seconds).
//
// While the run goes on, every screen that stands for some run time is kept
// as a PNG in a working folder beside the film; at the end ffmpeg joins them,
// each for its time, scaled up by a whole factor without smoothing (the
// glyphs stay crisp; at factor 2 the colour planes, which H.264 keeps at half
// resolution, still fall on whole pixels). The working folder is removed
// afterwards. ffmpeg is looked up along PATH only and runs with its
// arguments passed as a list, never through a shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace platform {

class VideoRecorder {
  public:
    // The factor the 640x480 picture is scaled up by.
    static constexpr int kScale = 2;
    // The last screen is held this long at the end, as for one more key, so
    // that the film does not stop on it the moment it appears.
    static constexpr std::int64_t kFinalHoldMs = 300;

    // Checks that ffmpeg and its H.264 encoder are there and that the film
    // and its working folder can be written. Null with a one-line message in
    // error otherwise (nothing is left behind then).
    static std::unique_ptr<VideoRecorder> Start(const std::string& path, std::string& error);
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The screen stands from time on (in ms; time never goes back, an
    // earlier one is taken as the latest seen).
    void Picture(std::int64_t time, const Framebuffer& framebuffer, const CursorOverlay& cursor);
    // Ends the film at time (the last screen held kFinalHoldMs more) and
    // encodes it. False with a message when it cannot be made; then no film
    // file is left.
    bool Finish(std::int64_t time, std::string& error);

    // Screens kept so far, and the film's length in ms once finished.
    std::size_t Pictures() const { return entries_.size(); }
    std::int64_t Length() const { return length_; }

  private:
    VideoRecorder(std::string path, std::string ffmpeg, std::string folder);
    bool Keep(std::int64_t until);

    struct Entry {
        std::string file;
        std::int64_t durationMs;
    };
    std::string path_;
    std::string ffmpeg_;
    std::string folder_;
    std::vector<Entry> entries_;
    std::vector<std::uint8_t> pending_;  // the screen standing since pendingSince_
    std::int64_t pendingSince_ = 0;
    bool started_ = false;
    bool failed_ = false;
    std::string failure_;
    bool finished_ = false;
    std::int64_t length_ = 0;
};

}  // namespace platform
