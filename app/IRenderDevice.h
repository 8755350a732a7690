#pragma once

namespace KelmEngine
{
class LinearColor;

/// What the frame asks of the render device. The renderer implements it; the
/// rendering context creates it. Render states use the Direct3D-style
/// numbering (1 depth test, 4 depth writes, 9 culling, 10 depth comparison).
class IRenderDevice
{
public:
    enum ClearFlags
    {
        CLEAR_TARGET = 1,
        CLEAR_ZBUFFER = 2,
        CLEAR_STENCIL = 4,
    };
    enum RenderState
    {
        RS_ZENABLE = 1,
        RS_ZWRITEENABLE = 4,
        RS_CULLMODE = 9,
        RS_ZFUNC = 10,
    };

    virtual ~IRenderDevice() = default;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual bool Present() = 0;
    virtual void Flush() {}
    virtual void SetRenderState(int state, unsigned value) = 0;
    virtual void SetClearColor(const LinearColor& color) = 0;
    virtual void SetClearDepth(float depth) = 0;
    virtual void SetClearStencil(int stencil) = 0;
    virtual void Clear(bool color, bool depth, bool stencil) = 0;
    virtual void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) = 0;
};
} // namespace KelmEngine
