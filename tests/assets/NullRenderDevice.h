/*
 * Answers the engine's render device interface without touching the GPU and without keeping any
 * state between calls. Setters and draw calls drop their arguments and mostly report success, so
 * engine code that checks a result carries on as if the work were done. Queries give fixed values,
 * so nothing set through one method can be read back through another. A test that wants to see
 * real pixels has to issue its GL calls itself.
 */
#pragma once
// A render device that draws nothing: what asset tests on a bare GL context
// register so that uploads which ask for an engine device go ahead.
#include "app/IRenderDevice.h"

namespace KelmTest
{
class NullRenderDevice : public KelmEngine::IRenderDevice
{
public:
    using ERenderState = KelmEngine::ERenderState;
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    bool Present() override { return true; }
    bool Flush() override { return true; }
    // Reads 0 whatever state is asked for, and SetRenderState answers false, so callers are told
    // that the value was not taken.
    uint32_t GetRenderState(const ERenderState&) override { return 0; }
    bool SetRenderState(ERenderState, uint32_t) override { return false; }
    bool SetClipPlane(uint32_t, const float*) override { return true; }
    bool ReadPixels(int, int, int, int, void*, uint32_t, uint32_t) override { return true; }
    int GetMaxSimultaneousTextures() override { return 4; }
    bool SetTexture(uint32_t, KelmEngine::GLTexture2D*) override { return true; }
    bool DrawPrimitive(KelmEngine::EPrimitiveType, uint32_t, uint32_t) override { return true; }
    bool DrawIndexedPrimitive(KelmEngine::EPrimitiveType, int, uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    bool DrawPrimitiveUP(KelmEngine::EPrimitiveType, uint32_t, const void*, uint32_t) override { return true; }
    bool DrawIndexedPrimitiveUP(KelmEngine::EPrimitiveType, uint32_t, uint32_t, uint32_t, const void*, uint32_t, const void*, uint32_t) override { return true; }
    bool SetTransform(KelmEngine::ETransformsStateType, KelmEngine::KELMMATRIX*) override { return true; }
    bool SetFVF(uint32_t) override { return true; }
    void SetCursorPosition(int, int, uint32_t) override {}
    bool SetSamplerState(uint32_t, KelmEngine::ESamplerStateType, uint32_t) override { return true; }
    // Reports success but leaves the output value unwritten, as ReadPixels and GetScissorRect do,
    // so a caller must initialise its variable first.
    bool GetSamplerState(uint32_t, KelmEngine::ESamplerStateType, uint32_t*) override { return true; }
    bool SetVertexDeclaration(KelmEngine::CVertexDeclaration*) override { return true; }
    // Fails and leaves the output pointer as it was: no declaration is handed out that a caller
    // would have to release.
    bool CreateVertexDeclaration(KelmEngine::VertexElement*, KelmEngine::CVertexDeclaration**) override { return false; }
    bool SetIndices(uint32_t) override { return true; }
    bool SetStreamSource(uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    KelmEngine::KelmViewport GetViewport() override { return KelmEngine::KelmViewport{}; }
    bool SetClearColor(const KelmEngine::Color4f&) override { return true; }
    bool SetClearDepth(float) override { return true; }
    bool SetClearStencil(int) override { return true; }
    bool Clear(bool, bool, bool) override { return true; }
    bool SetScissorRect(::tagRECT*) override { return true; }
    bool GetScissorRect(::tagRECT*) override { return true; }
    bool SetViewport(const KelmEngine::KelmViewport&) override { return true; }
};
} // namespace KelmTest
