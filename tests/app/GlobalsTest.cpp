/*
 * Checks the process-wide accessors of CGlobals, the engine core and the class descriptor that
 * hands it out, without calling InitApp. The state is shared by the whole process, so the matrix
 * test empties the stack it filled and the application test destroys what it created.
 */
#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "app/KelmEngineAppOSX.h"
#include "app/KelmEngineCore.h"
#include "math/Matrix4.h"
#include "math/MatrixStackProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace KelmEngine;

TEST(Globals, FrameRateControllersByIndex)
{
    // Valid indices are 0 to 3: -1 lies just below, 4 is the first past the end.
    for (int index : {-1, 4, 100})
        EXPECT_EQ(CGlobals::GetFrameRateController(index), nullptr) << index;
    EXPECT_EQ(CGlobals::GetFrameRateController(0)->GetIdentifier(), "renderFRC");
    EXPECT_EQ(CGlobals::GetFrameRateController(1)->GetIdentifier(), "simFRC");
    EXPECT_EQ(CGlobals::GetFrameRateController(2)->GetIdentifier(), "ioFRC");
    EXPECT_EQ(CGlobals::GetFrameRateController(3)->GetIdentifier(), "gameFRC");
}

TEST(Globals, EmptyStringsAreSharedObjects)
{
    // Addresses are compared, not contents: different indices must give the same object.
    EXPECT_EQ(&CGlobals::GetString(0), &CGlobals::GetString(17));
    EXPECT_TRUE(CGlobals::GetString(3).empty());
    EXPECT_EQ(&CGlobals::GetUTF16String(0), &CGlobals::GetUTF16String(-2));
}

TEST(Globals, WorldMatrixStackReachesTheMathLibrary)
{
    // Registration comes before the first read through IMatrixStackProvider, the math library's
    // view of the stack.
    CGlobals::RegisterMatrixStacks();
    Matrix4 m = Matrix4::IDENTITY;
    m.m[3][0] = 7.f;
    CGlobals::GetWorldMatrixStack().push_back(m);
    EXPECT_EQ(IMatrixStackProvider::GetCurrentWorldMatrix().m[3][0], 7.f);
    CGlobals::GetWorldMatrixStack().clear();
    // With the stack empty the provider answers a matrix without the translation of 7.
    EXPECT_EQ(IMatrixStackProvider::GetCurrentWorldMatrix().m[3][0], 0.f);
}

TEST(EngineCore, VersionAndDescriptor)
{
    EXPECT_EQ(KelmEngineInfo::CKelmEngineInfo::GetVersion(), "1.7.1.0");
    EXPECT_EQ(KelmEngineInfo::CKelmEngineInfo::GetVersion(), "1.7.1.0");
    ClassDescriptor* desc = KelmEngine_GetClassDesc();
    EXPECT_STREQ(desc->ClassName(), "KelmEngine");
    EXPECT_STREQ(desc->Category(), "KelmEngine");
    EXPECT_EQ(desc->ClassID(), Class_ID(0x2b903b29, 0x47e409af));
    EXPECT_EQ(desc->Create(false), GetCOREInterface());
    EXPECT_EQ(GetCOREInterface()->GetVersion(), 1);
}

TEST(EngineCore, SleepTruncatesToMilliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    // 0.0015 s is 1.5 ms, cut to 1 ms. Only a lower bound is checked, as a sleep may last longer.
    EXPECT_TRUE(GetCOREInterface()->Sleep(0.0015f));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1));
    EXPECT_TRUE(GetCOREInterface()->Sleep(0.f));
}

TEST(EngineCore, CreateAppReturnsTheSameApplication)
{
    IKelmEngineCore* core = GetCOREInterface();
    IKelmEngineApp* first = core->CreateApp();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(core->CreateApp(), first);
    EXPECT_EQ(core->GetAppInterface(), first);
    core->Destroy();
    EXPECT_EQ(CGlobals::GetApp(), nullptr);
}

TEST(EngineCore, EachThreadHasItsOwnCore)
{
    IKelmEngineCore* mine = GetCOREInterface();
    IKelmEngineCore* other = nullptr;
    // The join completes the write to other before it is compared; the pointer is not followed,
    // since its thread has ended.
    std::thread([&] { other = GetCOREInterface(); }).join();
    EXPECT_NE(mine, other);
}
