// VideoFile in the browser build, decoded by the browser itself (video_file_web.js): the
// file's bytes played by a muted <video> element, each new picture it presents drawn
// cover-fitted at the texture's size into a canvas and converted here from RGBA into the
// texture's planes; its sound track decoded by the browser at the mixer's rate into a clip.
// open() returns at once; poll() turns true when the first picture, the frame rate and the
// sound are known. The element plays on its own clock, steered to the caller's clock
// (follow()), which the sound follows too, so picture and sound stay in step.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/ui/picture_fit.h"
#include "engine/video/video_file.h"

extern "C" {
int fc_video_open(const char* path);
int fc_video_state(int id);
void fc_video_error(int id, char* out, int size);
void fc_video_measures(int id, double* out);
int fc_video_sound_frames(int id, int cap);
void fc_video_sound_read(int id, float* out, int frames);
int fc_video_draw(int id, double sx, double sy, double sw, double sh, int w, int h, std::uint8_t* out, int force);
void fc_video_steer(int id, double t);
void fc_video_want_planar(int id, int on);
int fc_video_take_planar(int id, std::uint8_t* out, int cap, int* info);
double fc_video_drift(int id);
void fc_video_rewind(int id);
void fc_video_pause(int id);
void fc_video_close(int id);
}

namespace fc {

namespace {

// Our own work per picture copied, in milliseconds, over every video of the page: for the
// page's figures, apart for the pictures taken in the browser's planes and those drawn
// through the canvas (into it, read back, converted from RGBA).
struct CopyTimes {
  long pictures = 0;
  double totalMs = 0.0, worstMs = 0.0;
  void add(double ms) {
    ++pictures;
    totalMs += ms;
    worstMs = std::max(worstMs, ms);
  }
};

struct {
  CopyTimes planar, canvas;
  int w = 0, h = 0;
  // The last sound track decoded: held by the file and by each mixer voice that plays it.
  std::weak_ptr<const audio::AudioClip> sound;
  std::string file;  // the last video whose first picture was drawn
} figures;

// The last video whose first picture was drawn, for the copy's measurement.
struct {
  const void* owner = nullptr;
  int id = 0;
  int w = 0, h = 0;
} lastDrawn;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

struct VideoFile::Impl {
  int id = 0;
  std::string path;
  int askedW = 0, askedH = 0;  // the drawn size open() was given
  int outW = 0, outH = 0;      // the texture's
  RectF crop;                  // of the video, at the drawn size's shape
  double w = 0, h = 0, fps = 0, seconds = 0;
  long index = -1;  // of the frame decoded ahead, in its pass
  bool prepared = false, drawn = false;
  // Pictures are taken in the browser's own 4:2:0 planes (into `frame`) where it can hand
  // them over, else drawn through a canvas and read back as RGBA (into `rgba`).
  bool planar = false;
  std::vector<std::uint8_t> frame, rgba;

  ~Impl();
  std::string prepare();
  bool takePlanar(VideoTexture& tex);

  // Draws the element's picture into the texture (every time when `force`, else when it has
  // presented a new one); true when it drew.
  bool draw(VideoTexture& tex, bool force) {
    const auto t0 = std::chrono::steady_clock::now();
    bool drew = false;
    if (planar && !force) {
      drew = takePlanar(tex);
    } else if (fc_video_draw(id, crop.x, crop.y, crop.w, crop.h, outW, outH, rgba.data(), force ? 1 : 0)) {
      tex.fillFromRgba(rgba.data(), outW * 4);
      drew = true;
    }
    if (!drew) return false;
    (planar && !force ? figures.planar : figures.canvas).add(msSince(t0));
    figures.w = outW, figures.h = outH;
    return true;
  }
};

// The grabbed picture into the texture: its cover crop, scaled to the texture's size, or
// copied centred on even pixels when it is that size already (drawn at the video's own
// pixels); false when there is none new.
bool VideoFile::Impl::takePlanar(VideoTexture& tex) {
  int info[9] = {};
  const int got = fc_video_take_planar(id, frame.data(), static_cast<int>(frame.size()), info);
  if (got < 0) planar = false;  // the browser cannot hand its planes over: the canvas draws
  if (got <= 0) return false;
  const int fw = info[1], fh = info[2];
  const std::uint8_t* f = frame.data();
  const VideoTexture::Yuv420 src{f + info[3], f + info[5], f + info[7], info[4], info[6], info[8], fw, fh, info[0] == 2};
  RectF c = coverCrop(fw, fh, static_cast<float>(askedW) / static_cast<float>(askedH));
  if (std::abs(c.w - static_cast<float>(outW)) <= 1.0f && std::abs(c.h - static_cast<float>(outH)) <= 1.0f && outW <= fw &&
      outH <= fh)
    c = {static_cast<float>((fw - outW) / 4 * 2), static_cast<float>((fh - outH) / 4 * 2), static_cast<float>(outW),
         static_cast<float>(outH)};
  tex.fillFromYuv(src, c.x, c.y, c.w, c.h);
  return true;
}

VideoFile::Impl::~Impl() {
  if (lastDrawn.owner == this) lastDrawn = {};
  if (id) fc_video_close(id);
}

VideoFile::VideoFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFile::~VideoFile() = default;

// The page draws with WebGL, which scales for nothing: the picture is always the video's own.
std::unique_ptr<VideoFile> VideoFile::open(const std::string& path, int outW, int outH, std::string* error,
                                           Upscale) {
  std::string why;
  if (!probe(path, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  if (outW < 1 || outH < 1 || outW > kMaxVideoSide || outH > kMaxVideoSide) {
    if (error) *error = path + ": cannot be drawn at that size";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->askedW = outW;
  impl->askedH = outH;
  impl->id = fc_video_open(path.c_str());
  if (!impl->id) {
    if (error) *error = path + ": cannot be read";
    return nullptr;
  }
  return std::unique_ptr<VideoFile>(new VideoFile(std::move(impl)));
}

bool VideoFile::probe(const std::string& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = path + ": file not found";
    return false;
  }
  if (!std::ifstream(path, std::ios::binary)) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  const auto bytes = std::filesystem::file_size(path, ec);
  if (!ec && bytes > kMaxVideoFileBytes) {
    if (error) *error = path + ": a video of " + std::to_string(bytes) + " bytes is larger than the cap of 2 GiB";
    return false;
  }
  return true;
}

namespace {

// The sound track the browser decoded, at most the cap long; nullptr without one.
std::shared_ptr<const audio::AudioClip> takeSound(int id, const std::string& path) {
  const int cap = static_cast<int>(kMaxVideoSoundSeconds * audio::AudioClip::kRate);
  const int frames = fc_video_sound_frames(id, cap);
  if (frames <= 0) return nullptr;
  std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
  fc_video_sound_read(id, samples.data(), frames);
  return audio::AudioClip::fromSamples(std::filesystem::path(path).stem().string(), samples, 2, audio::AudioClip::kRate);
}

}  // namespace

// Sizes the texture once the browser knows the video's measures: "" or why it is refused.
std::string VideoFile::Impl::prepare() {
  double measures[4] = {};
  fc_video_measures(id, measures);
  w = measures[0], h = measures[1], fps = measures[2], seconds = measures[3];
  const int srcW = static_cast<int>(w), srcH = static_cast<int>(h);
  if (srcW > kMaxVideoSide || srcH > kMaxVideoSide)
    return path + ": video: a video of " + std::to_string(srcW) + "x" + std::to_string(srcH) +
           " pixels is larger than the cap of 4096x4096 pixels";
  // As on the desktop: never more pixels than the source has, in the frame's shape.
  crop = coverCrop(srcW, srcH, static_cast<float>(askedW) / static_cast<float>(askedH));
  outW = askedW, outH = askedH;
  if (crop.w > 0.0f && crop.w < static_cast<float>(outW)) {
    const float k = crop.w / static_cast<float>(outW);
    outW = std::max(1, static_cast<int>(std::lround(static_cast<float>(outW) * k)));
    outH = std::max(1, static_cast<int>(std::lround(static_cast<float>(outH) * k)));
  }
  rgba.assign(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * 4, 0);
  // The browser's planes when it can hand them over (4:2:0 with alpha at most, and padding).
  frame.assign(static_cast<std::size_t>(srcW) * static_cast<std::size_t>(srcH) * 5 / 2 + 65536, 0);
  planar = true;
  fc_video_want_planar(id, 1);
  prepared = true;
  return {};
}

bool VideoFile::poll() {
  Impl& m = *impl_;
  if (m.drawn) return true;
  if (!failure_.empty()) return false;
  if (!m.prepared) {
    const int state = fc_video_state(m.id);
    if (state < 0) {
      char why[200] = {};
      fc_video_error(m.id, why, sizeof why);
      failure_ = m.path + ": video: " + why;
    } else if (state > 0) {
      failure_ = m.prepare();
    }
    if (!m.prepared || !failure_.empty()) return false;
    texture_ = std::make_shared<VideoTexture>(m.outW, m.outH);
    sound_ = takeSound(m.id, m.path);
    if (sound_) figures.sound = sound_;
    if (m.seconds <= 0.0 && sound_) m.seconds = sound_->seconds();  // a recording that states no length
  }
  // The first picture as the next ones come: in the browser's planes (drawing the first
  // through a canvas would cost the page a frame or more), else through the canvas.
  if (!m.draw(*texture_, !m.planar) && (m.planar || !m.draw(*texture_, true))) return false;
  m.drawn = true;
  lastDrawn = {&m, m.id, static_cast<int>(m.w), static_cast<int>(m.h)};
  figures.file = m.path;
  return true;
}

int VideoFile::sourceWidth() const { return static_cast<int>(impl_->w); }
int VideoFile::sourceHeight() const { return static_cast<int>(impl_->h); }
double VideoFile::frameRate() const { return impl_->fps > 0.0 ? impl_->fps : 30.0; }
double VideoFile::duration() const { return impl_->seconds; }

// The frames of a pass are counted at the element's frame rate: the next one's time, or a
// wrap to the first when it would fall past the video's end.
double VideoFile::decode(bool loop) {
  Impl& m = *impl_;
  wrapped_ = false;
  if (!m.drawn) return -1.0;
  ++m.index;
  const double step = 1.0 / frameRate();
  double t = static_cast<double>(m.index) * step;
  if (m.seconds > 0.0 && t > m.seconds - step / 2) {
    if (!loop) return -1.0;
    m.index = 0;
    t = 0.0;
    wrapped_ = true;
  }
  return t;
}

bool VideoFile::present() {
  Impl& m = *impl_;
  if (!m.drawn) return false;
  m.draw(*texture_, false);
  return true;
}

double VideoFile::next(bool loop) {
  const double t = decode(loop);
  if (t < 0.0 || !present()) return -1.0;
  return t;
}

void VideoFile::follow(double seconds) {
  if (impl_->drawn) fc_video_steer(impl_->id, seconds);
}

void VideoFile::rewind() {
  impl_->index = -1;
  fc_video_rewind(impl_->id);
}

void VideoFile::pause() { fc_video_pause(impl_->id); }

}  // namespace fc

namespace {

void appendTimes(std::string& out, const char* name, const fc::CopyTimes& t) {
  char buf[160];
  std::snprintf(buf, sizeof buf, R"("%s": {"pictures": %ld, "meanMs": %.3f, "worstMs": %.3f}, )", name, t.pictures,
                t.pictures ? t.totalMs / static_cast<double>(t.pictures) : 0.0, t.worstMs);
  out += buf;
}

}  // namespace

// The copy's figures as JSON, for the page's tests: pictures copied each way, their mean and
// worst milliseconds, the size of the last; the last sound track's seconds and how many mixer
// voices play it now; how far the last video's picture was behind the call's clock when last
// steered (negative: ahead); its file.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_video_figures() {
  static std::string out;
  const auto& f = fc::figures;
  const auto sound = f.sound.lock();
  const long voices = sound ? static_cast<long>(sound.use_count()) - 2 : 0;  // less the file's hold and this one
  out = "{";
  appendTimes(out, "planar", f.planar);
  appendTimes(out, "canvas", f.canvas);
  char buf[200];
  const double drift = fc::lastDrawn.owner ? fc_video_drift(fc::lastDrawn.id) : 0.0;
  std::snprintf(buf, sizeof buf,
                R"("width": %d, "height": %d, "soundSeconds": %.3f, "soundVoices": %ld, "driftMs": %.1f, "file": ")", f.w,
                f.h, sound ? sound->seconds() : 0.0, voices, drift * 1000.0);
  out += buf;
  for (const char c : f.file) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  out += "\"}";
  return out.c_str();
}

namespace {

// Mean milliseconds of `n` fills of a texture of w x h from a synthetic NV12 picture of
// sw x sh (its cover crop: copied when of that size, else scaled).
double planarMs(int w, int h, int sw, int sh, int n) {
  fc::VideoTexture tex(w, h);
  std::vector<std::uint8_t> nv12(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 3 / 2 + static_cast<std::size_t>(sw));
  for (std::size_t i = 0; i < nv12.size(); ++i) nv12[i] = static_cast<std::uint8_t>(i * 7);
  const fc::VideoTexture::Yuv420 src{nv12.data(), nv12.data() + sw * sh, nullptr, sw, sw, 0, sw, sh, true};
  const fc::RectF c = fc::coverCrop(sw, sh, static_cast<float>(w) / static_cast<float>(h));
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) tex.fillFromYuv(src, c.x, c.y, c.w, c.h);
  return fc::msSince(t0) / n;
}

}  // namespace

// Our work per picture copied at w x h, `n` times over, as JSON (mean milliseconds): through
// the canvas from the last video drawn (the browser's drawing and reading back, then our
// conversion from RGBA); from pictures in the browser's NV12 planes of that size (copied)
// and of twice that size (scaled, as a phone's recording drawn smaller). "" without a video
// or at a size beyond the caps.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_video_bench(int w, int h, int n) {
  static char buf[300];
  const auto& m = fc::lastDrawn;
  if (!m.owner || w < 2 || h < 2 || w > fc::kMaxVideoSide / 2 || h > fc::kMaxVideoSide / 2 || n < 1) return "";
  fc::VideoTexture tex(w, h);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  const fc::RectF crop = fc::coverCrop(m.w, m.h, static_cast<float>(w) / static_cast<float>(h));
  double drawMs = 0.0, convertMs = 0.0;
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    fc_video_draw(m.id, crop.x, crop.y, crop.w, crop.h, w, h, rgba.data(), 1);
    drawMs += fc::msSince(t0);
    t0 = std::chrono::steady_clock::now();
    tex.fillFromRgba(rgba.data(), w * 4);
    convertMs += fc::msSince(t0);
  }
  std::snprintf(buf, sizeof buf,
                R"({"width": %d, "height": %d, "pictures": %d, "canvasDrawMs": %.3f, "rgbaConvertMs": %.3f, "planarCopyMs": %.3f, "planarScaleFromTwiceMs": %.3f})",
                w, h, n, drawMs / n, convertMs / n, planarMs(w, h, w, h, n), planarMs(w, h, 2 * w, 2 * h, n));
  return buf;
}
