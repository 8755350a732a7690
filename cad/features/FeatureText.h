#pragma once

#include "cad/features/PartFeature.h"

#include <Geom_Plane.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_XY.hxx>

#include <string>
#include <vector>

struct FT_FaceRec_;
struct FT_GlyphRec_;

namespace qeloce
{

/// Turns one line of text into letters: HarfBuzz shapes it, FreeType gives each
/// glyph's outline, the contours become exact lines and Bezier arcs on z = 0,
/// the face maker groups them into faces with holes, and each glyph is swept
/// by height along +Z (left flat when height is 0 or less). Diagnostics go to
/// standard output. The font file is opened from the path as given.
class FeatureText : public PartFeature
{
public:
    void Execute();

    /// Opens the font, shapes the text and makes one shape per glyph; true when any was made.
    bool FreeTypeRender();
    /// Builds the shape of one glyph at pen position x (outline units along X).
    void MakeGlyphShape(FT_GlyphRec_* glyph, double x);
    /// Selects a character map of the platform and encoding (encoding below 0: any).
    bool TryCharmap(FT_FaceRec_* face, int platform, int encoding) const;
    /// The current map is (3, 0) and its first character sits at 0xF000 or above.
    bool IsWindowsSymbolFont(FT_FaceRec_* face) const;

    // Outline drawing, in outline units.
    void MoveTo(const gp_XY& point);
    void LineTo(const gp_XY& point);
    void CurveTo(const gp_XY& control, const gp_XY& point);
    void CurveTo(const gp_XY& control1, const gp_XY& control2, const gp_XY& point);
    /// The wire of the current contour; edges that do not connect are reported and skipped.
    TopoDS_Shape EdgesToWire();

    double size = 1.0;
    double height = 0.1;
    std::string text;
    std::string fontFile;
    std::string direction = "ltr";
    std::string language = "en";
    std::string script;

    /// Set by the outline callbacks when a drawing step failed inside FreeType's decomposer.
    bool outlineFailed = false;
    std::string outlineFailure;

private:
    std::vector<TopoDS_Shape> glyphShapes;
    std::vector<TopoDS_Wire> wires;
    std::vector<TopoDS_Edge> edges;
    Handle(Geom_Plane) plane;
    gp_XY currentPoint;
};

} // namespace qeloce
