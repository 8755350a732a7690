#pragma once

#include "math/MatrixFunctions.h"
#include "util/WinTypes.h"

#include <cstdint>

namespace KelmEngine
{
class GLTexture2D;
class Matrix4;
class CVertexDeclaration;
struct VertexElement;

typedef Matrix4 KELMMATRIX;

/// A colour of four floats, as the GL clear colour takes it.
struct Color4f
{
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    float a = 0.f;
    Color4f() = default;
    Color4f(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

/// Render states, numbered as Direct3D 9 lists them with the gaps of its
/// values closed, from 1. The OpenGL device acts on the few the engine uses
/// and ignores the others.
enum ERenderState : uint32_t
{
    RS_ZENABLE = 1,
    RS_FILLMODE,
    RS_SHADEMODE,
    RS_ZWRITEENABLE,
    RS_ALPHATESTENABLE,
    RS_LASTPIXEL,
    RS_SRCBLEND,
    RS_DESTBLEND,
    RS_CULLMODE,
    RS_ZFUNC,
    RS_ALPHAREF,
    RS_ALPHAFUNC,
    RS_DITHERENABLE,
    RS_ALPHABLENDENABLE,
    RS_FOGENABLE,
    RS_SPECULARENABLE,
    RS_FOGCOLOR,
    RS_FOGTABLEMODE,
    RS_FOGSTART,
    RS_FOGEND,
    RS_FOGDENSITY,
    RS_RANGEFOGENABLE,
    RS_STENCILENABLE,
    RS_STENCILFAIL,
    RS_STENCILZFAIL,
    RS_STENCILPASS,
    RS_STENCILFUNC,
    RS_STENCILREF,
    RS_STENCILMASK,
    RS_STENCILWRITEMASK,
    RS_TEXTUREFACTOR,
    RS_WRAP0,
    RS_WRAP1,
    RS_WRAP2,
    RS_WRAP3,
    RS_WRAP4,
    RS_WRAP5,
    RS_WRAP6,
    RS_WRAP7,
    RS_CLIPPING,
    RS_LIGHTING,
    RS_AMBIENT,
    RS_FOGVERTEXMODE,
    RS_COLORVERTEX,
    RS_LOCALVIEWER,
    RS_NORMALIZENORMALS,
    RS_DIFFUSEMATERIALSOURCE,
    RS_SPECULARMATERIALSOURCE,
    RS_AMBIENTMATERIALSOURCE,
    RS_EMISSIVEMATERIALSOURCE,
    RS_VERTEXBLEND,
    RS_CLIPPLANEENABLE,
    RS_POINTSIZE,
    RS_POINTSIZE_MIN,
    RS_POINTSPRITEENABLE,
    RS_POINTSCALEENABLE,
    RS_POINTSCALE_A,
    RS_POINTSCALE_B,
    RS_POINTSCALE_C,
    RS_MULTISAMPLEANTIALIAS,
    RS_MULTISAMPLEMASK,
    RS_PATCHEDGESTYLE,
    RS_DEBUGMONITORTOKEN,
    RS_POINTSIZE_MAX,
    RS_INDEXEDVERTEXBLENDENABLE,
    RS_COLORWRITEENABLE,
    RS_TWEENFACTOR,
    RS_BLENDOP,
    RS_POSITIONDEGREE,
    RS_NORMALDEGREE,
    RS_SCISSORTESTENABLE,
    RS_SLOPESCALEDEPTHBIAS,
    RS_ANTIALIASEDLINEENABLE,
    RS_MINTESSELLATIONLEVEL,
    RS_MAXTESSELLATIONLEVEL,
    RS_ADAPTIVETESS_X,
    RS_ADAPTIVETESS_Y,
    RS_ADAPTIVETESS_Z,
    RS_ADAPTIVETESS_W,
    RS_ENABLEADAPTIVETESSELLATION,
    RS_TWOSIDEDSTENCILMODE,
    RS_CCW_STENCILFAIL,
    RS_CCW_STENCILZFAIL,
    RS_CCW_STENCILPASS,
    RS_CCW_STENCILFUNC,
    RS_COLORWRITEENABLE1,
    RS_COLORWRITEENABLE2,
    RS_COLORWRITEENABLE3,
    RS_BLENDFACTOR,
    RS_SRGBWRITEENABLE,
    RS_DEPTHBIAS,
    RS_WRAP8,
    RS_WRAP9,
    RS_WRAP10,
    RS_WRAP11,
    RS_WRAP12,
    RS_WRAP13,
    RS_WRAP14,
    RS_WRAP15,
    RS_SEPARATEALPHABLENDENABLE,
    RS_SRCBLENDALPHA,
    RS_DESTBLENDALPHA,
    RS_BLENDOPALPHA,
};

/// Sampler-state types with Direct3D 9's numbers.
enum ESamplerStateType : uint32_t
{
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
    SAMP_SRGBTEXTURE = 11,
};

/// Primitive types with Direct3D 9's numbers.
enum EPrimitiveType : uint32_t
{
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

/// Transform types with Direct3D 9's numbers.
enum ETransformsStateType : uint32_t
{
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_WORLD = 256,
};

/// Blend factors (render states 7, 8, 101, 102) with Direct3D 9's numbers.
enum EBlendValue : uint32_t
{
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
};

/// Comparison functions (render state 10) with Direct3D 9's numbers.
enum ECmpFunc : uint32_t
{
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};

/// Culling values of render state 9: none, counter-clockwise front faces,
/// clockwise front faces.
enum ECullMode : uint32_t
{
    CULL_NONE = 0,
    CULL_CCW = 1,
    CULL_CW = 2,
};

/// The one drawing interface every renderer uses, with Direct3D 9 numbering.
/// The OpenGL device (renderer/) implements it; the platform's rendering
/// context creates it and the application publishes it through
/// CGlobals::SetRenderDevice. GL buffer objects are passed by GL name, 0 for
/// none. Viewports, scissor rectangles and read-backs take top-left
/// coordinates of the current render target. Main thread only.
class IRenderDevice
{
public:
    virtual ~IRenderDevice() = default;
    virtual uint32_t GetRenderState(const ERenderState& state) = 0;
    virtual bool SetRenderState(ERenderState state, uint32_t value) = 0;
    virtual bool SetClipPlane(uint32_t index, const float* plane) = 0;
    /// Reads RGBA bytes of the rectangle (y from the top of the target); rows
    /// come bottom row first, as GL returns them.
    virtual bool ReadPixels(int x, int y, int width, int height, void* data, uint32_t format = 0, uint32_t type = 0) = 0;
    virtual int GetMaxSimultaneousTextures() = 0;
    virtual bool SetTexture(uint32_t stage, GLTexture2D* texture) = 0;
    virtual bool DrawPrimitive(EPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual bool DrawIndexedPrimitive(EPrimitiveType type, int baseVertexIndex, uint32_t minVertexIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual bool DrawPrimitiveUP(EPrimitiveType type, uint32_t primitiveCount, const void* vertexData, uint32_t vertexStride) = 0;
    /// Indices are 16-bit; indexFormat and vertexStride are not read.
    virtual bool DrawIndexedPrimitiveUP(EPrimitiveType type, uint32_t minVertexIndex, uint32_t numVertices, uint32_t primitiveCount,
                                        const void* indexData, uint32_t indexFormat, const void* vertexData, uint32_t vertexStride) = 0;
    virtual bool SetTransform(ETransformsStateType type, KELMMATRIX* matrix) = 0;
    virtual bool SetFVF(uint32_t fvf) = 0;
    virtual void SetCursorPosition(int x, int y, uint32_t flags) = 0;
    virtual bool SetSamplerState(uint32_t stage, ESamplerStateType type, uint32_t value) = 0;
    virtual bool GetSamplerState(uint32_t stage, ESamplerStateType type, uint32_t* value) = 0;
    virtual bool SetVertexDeclaration(CVertexDeclaration* decl) = 0;
    /// elements end with the end marker; the caller frees *out with Release.
    virtual bool CreateVertexDeclaration(VertexElement* elements, CVertexDeclaration** out) = 0;
    virtual bool SetIndices(uint32_t indexBufferName) = 0;
    virtual bool SetStreamSource(uint32_t streamNumber, uint32_t vertexBufferName, uint32_t offsetInBytes, uint32_t stride) = 0;
    /// For a run of draws from many buffers of the current declaration's layout (the block
    /// world's chunks): binds the buffer as SetStreamSource(0, name, 0, 0) does, and a
    /// device may switch buffers within the run with fewer calls. The run ends with
    /// SetStreamSource or SetVertexDeclaration.
    virtual bool SetStreamSourceOfLayout(uint32_t vertexBufferName) { return SetStreamSource(0, vertexBufferName, 0, 0); }
    virtual KelmViewport GetViewport() = 0;
    virtual bool SetViewport(const KelmViewport& viewport) = 0;
    virtual bool SetClearColor(const Color4f& color) = 0;
    virtual bool SetClearDepth(float depth) = 0;
    virtual bool SetClearStencil(int stencil) = 0;
    virtual bool Clear(bool target, bool zBuffer, bool stencil) = 0;
    virtual bool SetScissorRect(tagRECT* rect) = 0;
    virtual bool GetScissorRect(tagRECT* rect) = 0;
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    virtual bool Present() = 0;
    /// Waits until GL has finished every command sent.
    virtual bool Flush() = 0;

    /// Logs "OpenGL error 0x%04X in %s %s %d\n" and returns false when GL has
    /// an error pending; true otherwise.
    static bool CheckRenderError(const char* file, const char* function, int line);
};
} // namespace KelmEngine
