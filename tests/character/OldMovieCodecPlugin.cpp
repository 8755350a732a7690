// A movie-codec plug-in of version 2, older than the platform accepts; it has no classes.
#define OLD_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

OLD_PLUGIN_EXPORT const char* LibDescription() { return "an old movie codec"; }
OLD_PLUGIN_EXPORT unsigned long long LibVersion() { return 2; }
OLD_PLUGIN_EXPORT int LibNumberClasses() { return 0; }
OLD_PLUGIN_EXPORT void* LibClassDesc(int) { return nullptr; }
