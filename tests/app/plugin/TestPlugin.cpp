// A plug-in library for the plug-in manager's tests: three classes of which
// the second is not available, version 0, an activation entry that answers
// type * 10, and an init entry that remembers the engine core it was given.
#include "app/ClassDescriptor.h"

namespace
{
class TestClassDesc : public KelmEngine::ClassDescriptor
{
public:
    explicit TestClassDesc(unsigned id) : m_id(id) {}
    void* Create(bool) override { return this; }
    const char* ClassName() override { return "ITestPlugin"; }
    KelmEngine::Class_ID ClassID() override { return KelmEngine::Class_ID(0x1234, m_id); }
    const char* Category() override { return "Test"; }

private:
    unsigned m_id;
};

TestClassDesc g_first(1);
TestClassDesc g_third(3);
void* g_core = nullptr;
} // namespace

extern "C" {
__attribute__((visibility("default"))) const char* LibDescription() { return "kelm test plug-in"; }
__attribute__((visibility("default"))) unsigned long long LibVersion() { return 0; }
__attribute__((visibility("default"))) int LibNumberClasses() { return 3; }
__attribute__((visibility("default"))) KelmEngine::ClassDescriptor* LibClassDesc(int i)
{
    return i == 0 ? static_cast<KelmEngine::ClassDescriptor*>(&g_first)
                  : i == 2 ? static_cast<KelmEngine::ClassDescriptor*>(&g_third) : nullptr;
}
__attribute__((visibility("default"))) void LibInitKelmEngine(void* core) { g_core = core; }
__attribute__((visibility("default"))) int LibActivate(int type, void*) { return g_core ? type * 10 : -1; }
}
