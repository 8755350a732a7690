// The application's registrations with the lower layers: network events reach
// the events centre, and the runtime loads plug-ins and packages through the
// application's plug-in host.
#include "AppTestEnvironment.h"

#include "app/EventsCenter.h"
#include "app/PluginManager.h"
#include "app/RuntimeServices.h"
#include "qel/net/QELNetCommon.h"
#include "qel/runtime/IQELPluginHost.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>

#include <string>

using namespace KelmEngine;

TEST(RuntimeServices, NetworkEventsAreQueuedInTheEventsCenter)
{
    RegisterRuntimeServices();
    CEventsCenter* center = CEventsCenter::GetInstance();
    center->Reset();
    ASSERT_NE(QEL::GetQELNetworkEventSink(), nullptr);
    EXPECT_TRUE(QEL::PostQELNetworkEvent(2, "peer1", "closed"));
    EXPECT_EQ(center->GetEventQueueSize(), 1);
    center->Reset();
}

TEST(RuntimeServices, PluginHostLoadsAndActivatesPluginLibraries)
{
    RegisterRuntimeServices();
    CPluginManager::GetInstance()->AddPluginFolder(KELM_TEST_PLUGIN_DIR);
    QEL::IQELPluginHost* host = QEL::CQELRuntimeState::GetPluginHost();
    ASSERT_NE(host, nullptr);

    void* plugin = host->GetOrLoadPlugin("KelmTestPlugin.so");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(host->GetOrLoadPlugin("KelmTestPlugin.so"), plugin);
    EXPECT_EQ(host->ActivatePlugin(plugin, 2, nullptr), 20);

    EXPECT_EQ(host->GetOrLoadPlugin("NoSuchPlugin.so"), nullptr);
    EXPECT_EQ(host->CreateManagedCodeState("Mono.dll", "main", nullptr), nullptr);
    // No application object: package folders cannot be loaded.
    std::string mainFile;
    EXPECT_FALSE(host->LoadQELPackage(AppTest::MakeTempDir("nopackage"), mainFile));
}
