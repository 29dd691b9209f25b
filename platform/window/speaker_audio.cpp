/*
 * Plays a square wave at the tone last set, opening the sound device only when the first nonzero
 * tone arrives. SDL's audio thread then pulls samples through a callback, which reads the pitch
 * from an atomic.
 */
#include "platform/window/private/speaker_audio.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>

namespace pc::window {

namespace {

constexpr int kRate = 44100;
constexpr Uint16 kSamples = 512;      // about 12 ms a buffer
constexpr int16_t kAmplitude = 6000;  // a speaker is loud enough at this

}  // namespace

void SpeakerAudio::set_tone(int hz) {
  hz_.store(hz, std::memory_order_relaxed);
  // Opening is tried once; if it fails, later tones stay silent.
  if (hz == 0 || tried_) return;
  tried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kSamples;
  want.callback = &SpeakerAudio::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  rate_ = have.freq;
  // The device opens paused, so rate_ is set before the callback first reads it.
  SDL_PauseAudioDevice(device_, 0);
}

void SpeakerAudio::close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SpeakerAudio::fill(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SpeakerAudio*>(self);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  const int count = length / static_cast<int>(sizeof(int16_t));
  const int hz = audio->hz_.load(std::memory_order_relaxed);
  if (hz <= 0 || audio->rate_ <= 0) {
    for (int i = 0; i < count; ++i) samples[i] = 0;
    audio->phase_ = 0;
    return;
  }
  // At 441 Hz and a rate of 44100 the step is 0.01: about 50 samples high, then 50 low. phase_
  // carries over, so the wave runs on unbroken into the next buffer.
  const double step = static_cast<double>(hz) / audio->rate_;
  for (int i = 0; i < count; ++i) {
    samples[i] = audio->phase_ < 0.5 ? kAmplitude : -kAmplitude;
    audio->phase_ += step;
    if (audio->phase_ >= 1.0) audio->phase_ -= std::floor(audio->phase_);
  }
}

}  // namespace pc::window
