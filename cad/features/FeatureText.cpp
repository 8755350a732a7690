/*
 * Turns a text string into planar or extruded glyph shapes. HarfBuzz shapes the text into glyph
 * indices and advances, FreeType supplies the outlines, and its decomposer calls back into
 * MoveTo(), LineTo() and CurveTo(), which gather edges and wires on a shared plane.
 * MakeGlyphShape() scales and places those wires, lets FaceMaker sort outlines from holes, and
 * appends the result to glyphShapes. Execute() then publishes one shape or a compound. The edges,
 * wires, currentPoint and plane members carry state between callbacks, so glyphs must be processed
 * one at a time.
 */
#include "cad/features/FeatureText.h"

#include "cad/features/FaceMaker.h"
#include "io/KelmFile.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopoDS_Compound.hxx>
#include <gp.hxx>
#include <gp_Trsf.hxx>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <memory>

namespace qeloce
{
namespace
{

gp_XY outlinePoint(const FT_Vector* v)
{
    return gp_XY(static_cast<double>(v->x) / 1000.0, static_cast<double>(v->y) / 1000.0);
}

/// Runs one drawing step for FreeType's C decomposer. An OpenCASCADE failure
/// must not unwind through C frames: it is kept and the decomposition stopped,
/// and MakeGlyphShape raises it again once FreeType has returned.
template <typename Step>
int drawStep(void* user, Step step)
{
    // This is the pointer MakeGlyphShape() hands to FT_Outline_Decompose as user data.
    FeatureText* text = static_cast<FeatureText*>(user);
    try
    {
        step(*text);
        return 0;
    }
    catch (const Standard_Failure& failure)
    {
        text->outlineFailure = failure.GetMessageString();
        text->outlineFailed = true;
        // FreeType stops at the first non-zero return and passes that value back to
        // MakeGlyphShape().
        return 1;
    }
}

int outline_move_to_func(const FT_Vector* to, void* user)
{
    return drawStep(user, [&](FeatureText& t) { t.MoveTo(outlinePoint(to)); });
}

int outline_line_to_func(const FT_Vector* to, void* user)
{
    return drawStep(user, [&](FeatureText& t) { t.LineTo(outlinePoint(to)); });
}

int outline_conic_to_func(const FT_Vector* control, const FT_Vector* to, void* user)
{
    return drawStep(user, [&](FeatureText& t) { t.CurveTo(outlinePoint(control), outlinePoint(to)); });
}

int outline_cubic_to_func(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    return drawStep(user, [&](FeatureText& t) {
        t.CurveTo(outlinePoint(control1), outlinePoint(control2), outlinePoint(to));
    });
}

// The two trailing zeros are FreeType's shift and delta, so the callbacks receive the outline
// coordinates unchanged.
const FT_Outline_Funcs outlineFuncs = {outline_move_to_func, outline_line_to_func, outline_conic_to_func,
                                       outline_cubic_to_func, 0, 0};

/// Owners that release the FreeType and HarfBuzz objects on every path.
struct LibraryDone
{
    void operator()(FT_Library library) const
    {
        // FT_Done_FreeType reports an error code, which a deleter cannot return, so it is printed.
        if (FT_Error error = FT_Done_FreeType(library))
            std::printf("FT_Done_FreeType failed: %d\n", error);
    }
};
struct FaceDone
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct GlyphDone
{
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
struct FontDone
{
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct BufferDone
{
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

const char* familyName(FT_Face face)
{
    // FreeType may leave this name null, and the result goes straight to a %s in printf.
    return face->family_name ? face->family_name : "";
}

const char* styleName(FT_Face face)
{
    return face->style_name ? face->style_name : "";
}

} // namespace

void FeatureText::MoveTo(const gp_XY& point)
{
    // A move starts a new contour, so the edges gathered so far form a complete one and become a
    // wire. No move follows the last contour; MakeGlyphShape() flushes that one itself.
    if (!edges.empty())
    {
        wires.push_back(TopoDS::Wire(EdgesToWire()));
        edges.clear();
    }
    currentPoint = point;
}

void FeatureText::LineTo(const gp_XY& point)
{
    // FreeType closes a contour with a line to its start, which has no length when the contour
    // already ended there; no segment can be made from coincident points. currentPoint stays put
    // on a skip, so the next edge still begins where the last one ended.
    if ((point - currentPoint).Modulus() <= 1e-7)
        return;
    const Handle(Geom2d_TrimmedCurve) segment = GCE2d_MakeSegment(gp_Pnt2d(currentPoint), gp_Pnt2d(point)).Value();
    // The edge lies on the plane as a 2D curve only, so plane must be set before any drawing
    // callback runs. EdgesToWire() adds the 3D curves.
    edges.push_back(BRepBuilderAPI_MakeEdge(segment, plane).Edge());
    currentPoint = point;
}

void FeatureText::CurveTo(const gp_XY& control, const gp_XY& point)
{
    // A quadratic Bezier arc: the current point and the target are its end poles, and the control
    // point is the middle one.
    TColgp_Array1OfPnt2d poles(1, 3);
    poles(1) = gp_Pnt2d(currentPoint);
    poles(2) = gp_Pnt2d(control);
    poles(3) = gp_Pnt2d(point);
    const Handle(Geom2d_BezierCurve) arc = new Geom2d_BezierCurve(poles);
    edges.push_back(BRepBuilderAPI_MakeEdge(arc, plane).Edge());
    currentPoint = point;
}

void FeatureText::CurveTo(const gp_XY& control1, const gp_XY& control2, const gp_XY& point)
{
    TColgp_Array1OfPnt2d poles(1, 4);
    poles(1) = gp_Pnt2d(currentPoint);
    poles(2) = gp_Pnt2d(control1);
    poles(3) = gp_Pnt2d(control2);
    poles(4) = gp_Pnt2d(point);
    const Handle(Geom2d_BezierCurve) arc = new Geom2d_BezierCurve(poles);
    edges.push_back(BRepBuilderAPI_MakeEdge(arc, plane).Edge());
    currentPoint = point;
}

TopoDS_Shape FeatureText::EdgesToWire()
{
    BRepBuilderAPI_MakeWire builder;
    for (const TopoDS_Edge& edge : edges)
    {
        // Edges are added in drawing order, as each must touch the wire so far. A failed add is
        // only printed here, but Wire() below raises a failure if the builder ends up not done.
        builder.Add(edge);
        if (!builder.IsDone())
            std::puts("failed to add wire");
    }
    TopoDS_Wire wire = builder.Wire();
    BRepLib::BuildCurves3d(wire);
    return wire;
}

bool FeatureText::IsWindowsSymbolFont(FT_FaceRec_* face) const
{
    // The answer depends on the charmap now active in the face, so it is meaningful only after one
    // has been selected.
    const FT_CharMap map = face->charmap;
    if (!map || map->platform_id != 3 || map->encoding_id != 0)
        return false;
    FT_UInt glyphIndex = 0;
    const FT_ULong code = FT_Get_First_Char(face, &glyphIndex);
    // A glyph index of 0 means the charmap has no characters, and the returned code then says
    // nothing.
    return glyphIndex != 0 && code >= 0xF000;
}

bool FeatureText::TryCharmap(FT_FaceRec_* face, int platform, int encoding) const
{
    if (face->num_charmaps <= 0)
        return false;
    FT_CharMap selected = nullptr;
    for (int i = 0; i < face->num_charmaps && !selected; ++i)
    {
        FT_CharMap map = face->charmaps[i];
        // A negative encoding accepts any encoding of the platform, as the {0, -1} fallback does.
        if (map->platform_id != platform || (encoding >= 0 && map->encoding_id != encoding))
            continue;
        // A charmap that FreeType refuses to activate is passed over and the search goes on. On
        // success the face itself is changed, which the symbol font test below reads.
        if (FT_Set_Charmap(face, map) == 0)
            selected = map;
    }
    if (!selected)
        return false;
    std::printf("Selected charmap: platform_id = %d, encoding_id = %d\n", selected->platform_id,
                selected->encoding_id);
    if (IsWindowsSymbolFont(face))
        std::printf("Detected windows symbol font with character codes in the Private Use Area of Unicode at "
                    "0xf000: %s/%s\n",
                    familyName(face), styleName(face));
    return true;
}

bool FeatureText::FreeTypeRender()
{
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0)
    {
        std::puts("FONT-WARNING: Can't initialize freetype library, text shape will not be created!");
        return false;
    }
    std::unique_ptr<FT_LibraryRec_, LibraryDone> library(rawLibrary);
    // The font is a file a script names: its bytes are read through the file layer (in sandbox
    // mode only inside the allowed folders, through the descriptor the resolver opened), never
    // opened again by name. The face reads them from memory: declared after the bytes, it is
    // released before them.
    KelmEngine::CKelmFile fontData(fontFile.c_str());
    FT_Face rawFace = nullptr;
    // The buffer and its size are tested first, so FreeType is never handed a null or empty block.
    // Index 0 picks the first face when the file holds several.
    if (fontData.isEof() || fontData.getBuffer() == nullptr || fontData.getSize() == 0 ||
        FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(fontData.getBuffer()),
                           static_cast<FT_Long>(fontData.getSize()), 0, &rawFace) != 0)
    {
        std::printf("FONT-WARNING: Can't create freetype face for font: %s\n", fontFile.c_str());
        return false;
    }
    // Declared after the library so the face is released first.
    std::unique_ptr<FT_FaceRec_, FaceDone> face(rawFace);

    for (int i = 0; i < face->num_charmaps; ++i)
        std::printf("charmap = %d: platform = %d, encoding = %d\n", i, face->charmaps[i]->platform_id,
                    face->charmaps[i]->encoding_id);
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) == 0)
    {
        std::printf("Successfully selected Unicode charmap: %s/%s\n", familyName(face.get()), styleName(face.get()));
    }
    else
    {
        // Platform and encoding pairs are tried in order of preference, and the first that can be
        // activated ends the search. If none can, a warning is printed and rendering carries on.
        static const int kFallbacks[][2] = {{3, 1}, {2, 1}, {0, -1}, {3, 0}, {1, 0}, {2, 2}, {2, 0}};
        bool selected = false;
        for (const auto& [platform, encoding] : kFallbacks)
        {
            if ((selected = TryCharmap(face.get(), platform, encoding)))
                break;
        }
        if (!selected)
            std::printf("Font-Warning: Could not select a char map for font %s/%s\n", familyName(face.get()),
                        styleName(face.get()));
    }
    // The size must be set before the HarfBuzz font is created, since that font takes its scale
    // from the face; otherwise advances and outlines would not match. A width of 0 means the same
    // as the height.
    if (FT_Set_Char_Size(face.get(), 0, 100000, 100, 100) != 0)
    {
        std::printf("Can't set font size for font %s\n", fontFile.c_str());
        return false;
    }

    // No destroy callback is passed, so the face stays owned by its own pointer. Being declared
    // later, the HarfBuzz font is released before it.
    std::unique_ptr<hb_font_t, FontDone> font(hb_ft_font_create(face.get(), nullptr));
    std::unique_ptr<hb_buffer_t, BufferDone> buffer(hb_buffer_create());
    // A length of -1 tells HarfBuzz that the string ends at its null character.
    hb_buffer_set_direction(buffer.get(), hb_direction_from_string(direction.c_str(), -1));
    hb_buffer_set_script(buffer.get(), hb_script_from_string(script.c_str(), -1));
    hb_buffer_set_language(buffer.get(), hb_language_from_string(language.c_str(), -1));
    if (IsWindowsSymbolFont(face.get()))
    {
        std::fputs("to do", stdout);
    }
    else
    {
        // Counts the bytes up to the first null character, so anything after an embedded one is
        // not rendered.
        const int length = static_cast<int>(std::char_traits<char>::length(text.c_str()));
        hb_buffer_add_utf8(buffer.get(), text.c_str(), length, 0, length);
    }
    hb_shape(font.get(), buffer.get(), nullptr, 0);

    unsigned int glyphCount = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &glyphCount);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &glyphCount);
    double pen = 0;
    for (unsigned int i = 0; i < glyphCount; ++i)
    {
        // After hb_shape this field holds a glyph index of the font, no longer a Unicode code
        // point. Ligatures can merge characters, so i counts glyphs and not letters.
        const unsigned int glyphIndex = infos[i].codepoint;
        if (FT_Load_Glyph(face.get(), glyphIndex, FT_LOAD_DEFAULT) != 0)
        {
            std::printf("Could not load glyph %u for char at index %u in text '%s'\n", glyphIndex, i, text.c_str());
            continue;
        }
        FT_Glyph rawGlyph = nullptr;
        // Takes the glyph out of the face's slot, which the next FT_Load_Glyph overwrites.
        if (FT_Get_Glyph(face->glyph, &rawGlyph) != 0)
        {
            std::printf("Could not get glyph %u for char at index %u in text '%s'\n", glyphIndex, i, text.c_str());
            continue;
        }
        std::unique_ptr<FT_GlyphRec_, GlyphDone> glyph(rawGlyph);
        try
        {
            // The offset shifts this glyph alone, while the advance added below moves all later
            // ones.
            MakeGlyphShape(glyph.get(), pen + positions[i].x_offset / 1024.0);
        }
        catch (const Standard_Failure&)
        {
            std::puts("glyph error");
            // One failing glyph abandons the whole text, and Execute() then leaves resultShape
            // untouched.
            return false;
        }
        pen += positions[i].x_advance / 1024.0;
    }
    // Blanks move the pen but add no shape, so a text of spaces alone returns false.
    return !glyphShapes.empty();
}

void FeatureText::MakeGlyphShape(FT_GlyphRec_* glyph, double x)
{
    plane = new Geom_Plane(gp::Origin(), gp::DZ());
    // Bitmap glyphs have no outline to read.
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    if (outline.n_contours <= 0 || outline.n_points <= 0)
        return;
    // Cleared for each glyph, so that a failure kept from an earlier one is not raised again.
    outlineFailed = false;
    if (FT_Outline_Decompose(&outline, &outlineFuncs, this) != 0)
    {
        // Only a failure kept by drawStep() is raised again; an error of FreeType's own just ends
        // this glyph without a shape.
        if (outlineFailed)
            throw Standard_Failure(outlineFailure.c_str());
        return;
    }
    if (!edges.empty())
        wires.push_back(TopoDS::Wire(EdgesToWire()));

    // The transform scales first and translates afterwards, so the pen position has to be scaled
    // by hand. With size 10, s is 0.1: a glyph at x = 50 moves by 5, and its outline point 20
    // lands at 20 * 0.1 + 5 = 7. SetScale must come first because it resets the translation.
    const double s = size * 0.01;
    gp_Trsf transform;
    transform.SetScale(gp::Origin(), s);
    transform.SetTranslationPart(gp_Vec(x * s, 0, 0));
    FaceMaker maker;
    for (const TopoDS_Wire& wire : wires)
    {
        BRepBuilderAPI_Transform scaled(transform);
        scaled.Perform(wire, true);
        if (!scaled.IsDone())
        {
            std::puts("OCC BRepScale failed");
            edges.clear();
            wires.clear();
            return;
        }
        maker.AddShape(scaled.Shape());
    }
    // All contours of the glyph go in together, so that the inner ring of an "o" becomes a hole
    // instead of a second face.
    maker.Build();
    if (maker.IsDone())
    {
        // The wires are already scaled, so height is in final units and does not depend on size.
        // Zero or a negative height keeps the flat faces at z = 0.
        if (height > 0)
            glyphShapes.push_back(BRepPrimAPI_MakePrism(maker.Shape(), gp_Vec(0, 0, height), false, true).Shape());
        else
            glyphShapes.push_back(maker.Shape());
        // Contours left here would be built again as part of the next glyph.
        edges.clear();
        wires.clear();
    }
}

void FeatureText::Execute()
{
    if (!FreeTypeRender())
        return;
    // A single glyph is stored as it is, without a compound around it. The list cannot be empty
    // here, because FreeTypeRender() returns true only when it holds a shape.
    if (glyphShapes.size() == 1)
    {
        resultShape = glyphShapes.front();
        return;
    }
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& shape : glyphShapes)
        builder.Add(compound, shape);
    resultShape = compound;
}

} // namespace qeloce
