// The PC speaker through SDL audio: a square wave at the tone the latched
// frames give, for as long as they give it.
#pragma once

#include <SDL.h>

#include <atomic>

namespace pc::window {

class SpeakerAudio {
 public:
  SpeakerAudio() = default;
  ~SpeakerAudio() { close(); }
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  // The tone from this frame on, in hertz (0: silence). The first tone
  // opens the audio device; with none to be had the speaker stays silent,
  // and says nothing.
  void set_tone(int hz);
  // Closes the device, before SDL itself goes.
  void close();

 private:
  static void fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  bool tried_ = false;
  int rate_ = 0;
  std::atomic<int> hz_{0};
  double phase_ = 0;  // where the wave stands, in periods (the callback's)
};

}  // namespace pc::window
