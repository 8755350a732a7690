#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qeloce
{

class QEL_TopoDS_Shape;

/// The modelling commands of the CAD layer. Each builds one feature, runs it
/// and returns a new wrapper the caller owns (booleans with a missing operand
/// and sweeps of shapes that cannot be swept return the caller's own input).
/// A refused or failed feature gives a wrapper with a null shape. Primitive
/// arguments replace a default only when greater than 0 unless noted.
/// OpenCASCADE failures that a feature lets through reach the caller; see
/// describeFailure for turning them into text.
class QEL_BRepPrimAPI
{
public:
    QEL_BRepPrimAPI() = delete;

    /// Linear factor on (sum of box extents) / 300, and angle in degrees, of every later Tessellate.
    static void SetTessellateDeflection(double linear, double angle);
    static double theLinDeflection;
    static double theAngDeflection;

    static QEL_TopoDS_Shape* CmdPartBox(double x, double y, double z);
    static QEL_TopoDS_Shape* CmdPartCylinder(double radius, double height, double angle);
    static QEL_TopoDS_Shape* CmdPartSphere(double radius, double angle1, double angle2, double angle3);
    /// The first radius is the top one, the second the base.
    static QEL_TopoDS_Shape* CmdPartCone(double topRadius, double baseRadius, double height, double angle);
    static QEL_TopoDS_Shape* CmdPartTorus(double radius1, double radius2, double angle1, double angle2,
                                          double angle3);
    static QEL_TopoDS_Shape* CmdPartPoint(double x, double y, double z);
    /// Each coordinate is accepted when 0 or more.
    static QEL_TopoDS_Shape* CmdPartLine(double x1, double y1, double z1, double x2, double y2, double z2);
    static QEL_TopoDS_Shape* CmdPartPlane(double length, double width);
    /// angle2 is accepted only in (0, 360].
    static QEL_TopoDS_Shape* CmdPartCircle(double radius, double angle1, double angle2);
    static QEL_TopoDS_Shape* CmdPartEllipse(double majorRadius, double minorRadius, double angle1, double angle2);
    /// leftHanded always applies; the last flag has no effect.
    static QEL_TopoDS_Shape* CmdPartHelix(double pitch, double height, double radius, double angle, bool leftHanded,
                                          bool unused);
    static QEL_TopoDS_Shape* CmdPartSpiral(double growth, double rotations, double radius);
    static QEL_TopoDS_Shape* CmdPartRegularPolygon(double sides, double radius);
    static QEL_TopoDS_Shape* CmdPartPrism(double sides, double radius, double height);
    /// All ten values are copied unchanged.
    static QEL_TopoDS_Shape* CmdPartWedge(double xmin, double ymin, double zmin, double x2min, double z2min,
                                          double xmax, double ymax, double zmax, double x2max, double z2max);
    static QEL_TopoDS_Shape* CmdPartEllipsoid(double radius1, double radius2, double radius3, double angle1,
                                              double angle2, double angle3);
    /// Points as consecutive (x, y, z) triples; fewer than three points give a null shape.
    static QEL_TopoDS_Shape* CmdPartPolygon(const std::vector<double>& coordinates);

    static QEL_TopoDS_Shape* CmdPartCut(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b);
    static QEL_TopoDS_Shape* CmdPartCommon(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b);
    static QEL_TopoDS_Shape* CmdPartFuse(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b);
    static QEL_TopoDS_Shape* CmdPartSection(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b);

    static QEL_TopoDS_Shape* CmdPartExtrude(QEL_TopoDS_Shape* shape, double length);
    static QEL_TopoDS_Shape* CmdPartExtrudeShape(QEL_TopoDS_Shape* shape, double length, bool useNormal, double dx,
                                                 double dy, double dz, bool makeFaces);
    /// The axis passes through the origin; a zero axis raises.
    static QEL_TopoDS_Shape* CmdPartRevolve(QEL_TopoDS_Shape* shape, double x, double y, double z, double angle);
    /// A zero normal raises.
    static QEL_TopoDS_Shape* CmdPartMirror(QEL_TopoDS_Shape* shape, const double* basePoint, const double* normal);
    static QEL_TopoDS_Shape* CmdPartMirror(QEL_TopoDS_Shape* shape, double bx, double by, double bz, double nx,
                                           double ny, double nz);

    static QEL_TopoDS_Shape* CmdPartFillet(QEL_TopoDS_Shape* shape, const std::vector<uint32_t>& edges,
                                           const std::vector<double>& radii);
    static QEL_TopoDS_Shape* CmdPartFillet(QEL_TopoDS_Shape* shape, double radius, const double* axis,
                                           const double* normal);
    static QEL_TopoDS_Shape* CmdPartFillet(QEL_TopoDS_Shape* shape, double radius, const std::vector<uint32_t>& edges);
    static QEL_TopoDS_Shape* CmdPartChamfer(QEL_TopoDS_Shape* shape, const std::vector<uint32_t>& edges,
                                            const std::vector<double>& distances);
    static QEL_TopoDS_Shape* CmdPartChamfer(QEL_TopoDS_Shape* shape, double distance, const double* axis,
                                            const double* normal);
    static QEL_TopoDS_Shape* CmdPartChamfer(QEL_TopoDS_Shape* shape, double distance,
                                            const std::vector<uint32_t>& edges);

    /// Null when either shape is null.
    static QEL_TopoDS_Shape* CreateEdgeFromVertex(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b);
    static QEL_TopoDS_Shape* CreateFaceFromVertex();
    static QEL_TopoDS_Shape* CreateFaceFromEdge(const std::vector<QEL_TopoDS_Shape*>& edges, bool planar);
    static QEL_TopoDS_Shape* CreateShellFromFace(const std::vector<QEL_TopoDS_Shape*>& faces, bool flag1, bool flag2);
    static QEL_TopoDS_Shape* CreateSolidFromShell(QEL_TopoDS_Shape* shell);

    static QEL_TopoDS_Shape* CreateText(const std::string& text, const std::string& fontFile, double size,
                                        double height);

    // Not provided: always null.
    static QEL_TopoDS_Shape* CmdPartRuledSurface();
    static QEL_TopoDS_Shape* CmdPartSweep();
    static QEL_TopoDS_Shape* CmdPartOffset();
    static QEL_TopoDS_Shape* CmdPartOffset2D();
    static QEL_TopoDS_Shape* CmdPartThickness();

    /// The shape in BRep text; text OpenCASCADE cannot read safely gives a null shape.
    static QEL_TopoDS_Shape* ReadBRep(const char* text);
    /// Mesh-backed wrapper of the STL's triangles, or a plain null-shape wrapper on failure.
    static QEL_TopoDS_Shape* ReadStlFile(const std::string& path, bool swap);
    static QEL_TopoDS_Shape* ReadStlBuffer(const char* bytes, uint64_t length, bool swap);
};

} // namespace qeloce
