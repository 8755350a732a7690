/*
 * Gives an audio manager its MP3 decoder factory and takes it back when that manager goes.
 */
#include "plugins/audio/MP3DecoderPlugin.h"

#include "plugins/audiolib/MP3Decoder.h"

namespace AudioLib
{
void cMP3DecoderPlugin::onCreateAudioManager(AudioManager* manager)
{
    manager->registerAudioDecoder(new cMP3DecoderFactory(), "mp3");
}

void cMP3DecoderPlugin::onDestroyAudioManager(AudioManager* manager)
{
    IAudioDecoderFactory* factory = manager->getAudioDecoderFactory("mp3");
    // Unregistered before the delete, leaving no dangling entry.
    manager->unRegisterAudioDecoder("mp3");
    delete factory;
}
} // namespace AudioLib
