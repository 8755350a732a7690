// The interfaces of IKelmAudio.h are header-only; this unit anchors the library.
#include "audio/IKelmAudio.h"
