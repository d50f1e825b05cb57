#include "listen/voice_detector.h"

#include <algorithm>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace fc::listen {

namespace {

// The WebRTC audio processing module: high-pass filter, echo canceller, noise suppression,
// then its voice activity detector (a Gaussian mixture model over sub-band energies) on
// what is left.
class WebRtcVoiceDetector final : public VoiceDetector {
 public:
  explicit WebRtcVoiceDetector(webrtc::AudioProcessing* apm) : apm_(apm) {
    for (webrtc::AudioFrame* f : {&near_, &far_}) {
      f->sample_rate_hz_ = kListenRate;
      f->num_channels_ = 1;
      f->samples_per_channel_ = kFrameSamples;
    }
  }

  bool hear(std::span<const std::int16_t, kFrameSamples> mic) override {
    std::copy(mic.begin(), mic.end(), near_.data_);
    near_.samples_per_channel_ = kFrameSamples;
    // The loudspeaker's sound reaches the microphone about this much later.
    apm_->set_stream_delay_ms(kEchoDelayMs);
    if (apm_->ProcessStream(&near_) != webrtc::AudioProcessing::kNoError) return false;
    return apm_->voice_detection()->stream_has_voice();
  }

  void play(std::span<const std::int16_t, kFrameSamples> out) override {
    std::copy(out.begin(), out.end(), far_.data_);
    far_.samples_per_channel_ = kFrameSamples;
    apm_->ProcessReverseStream(&far_);
  }

  static constexpr int kEchoDelayMs = 40;

 private:
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  webrtc::AudioFrame near_, far_;
};

}  // namespace

std::unique_ptr<VoiceDetector> makeVoiceDetector(std::string& why) {
  webrtc::Config config;
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  webrtc::AudioProcessing* apm = webrtc::AudioProcessing::Create(config);
  if (!apm) {
    why = "the audio processing module cannot be made";
    return nullptr;
  }
  const int rc = apm->Initialize(kListenRate, kListenRate, kListenRate, webrtc::AudioProcessing::kMono,
                                 webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono);
  bool ok = rc == webrtc::AudioProcessing::kNoError;
  ok = ok && apm->high_pass_filter()->Enable(true) == 0;
  ok = ok && apm->echo_cancellation()->enable_drift_compensation(false) == 0;
  ok = ok && apm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression) == 0;
  ok = ok && apm->echo_cancellation()->Enable(true) == 0;
  ok = ok && apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) == 0;
  ok = ok && apm->noise_suppression()->Enable(true) == 0;
  ok = ok && apm->voice_detection()->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood) == 0;
  ok = ok && apm->voice_detection()->set_frame_size_ms(10) == 0;
  ok = ok && apm->voice_detection()->Enable(true) == 0;
  if (!ok) {
    delete apm;
    why = "the audio processing module refuses its settings";
    return nullptr;
  }
  return std::make_unique<WebRtcVoiceDetector>(apm);
}

}  // namespace fc::listen
