#pragma once
#include "plugins/audiolib/AudioManager.h"

namespace AudioLib
{
/// Registers the MP3 decoder for "mp3" with every audio manager the library creates.
class cMP3DecoderPlugin : public IAudioPlugin
{
public:
    bool installPlugin() override { return true; }
    const char* getPluginName() override { return "MP3Decoder"; }
    void uninstallPlugin() override {}
    void onCreateAudioManager(AudioManager* manager) override;
    void onDestroyAudioManager(AudioManager* manager) override;
};
} // namespace AudioLib
