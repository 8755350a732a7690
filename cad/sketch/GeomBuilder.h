#pragma once

#include "cad/sketch/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class gp_Ax1;

namespace qeloce
{

class GeomPoint;
class GeomLineSegment;
class GeomCircle;
class GeomArcOfCircle;
class GeomEllipse;
class GeomArcOfEllipse;
class GeomArcOfHyperbola;
class GeomArcOfParabola;

/// The normal axis of a sketch plane: 0 is +X ("yz"), 1 is +Y ("xz"), any other value +Z ("xy").
enum ShapeDirection : int32_t
{
    ShapeDirectionX = 0,
    ShapeDirectionY = 1,
    ShapeDirectionZ = 2,
};

/// Builds sketch geometry from a script's plain numbers. Every function
/// returns a new object owned by the caller; conics get an axis through their
/// centre along the plane's normal. Sizes and ranges the kernel refuses leave
/// the class defaults in place.
class GeomBuilder
{
public:
    /// "xy" 2, "xz" 1, "yz" 0; any other text (compared exactly) 1.
    static ShapeDirection planeToDirection(const std::string& plane);
    static gp_Ax1 createAx1(double x, double y, double z, ShapeDirection dir);

    static GeomPoint* createGeomPoint(double x, double y, double z, ShapeDirection dir);
    static GeomLineSegment* createGeomLineSegment(double x1, double y1, double z1, double x2, double y2, double z2,
                                                  ShapeDirection dir);
    static GeomCircle* createGeomCircle(double cx, double cy, double cz, double radius, ShapeDirection dir);
    static GeomArcOfCircle* createGeomArcOfCircle(double cx, double cy, double cz, double radius, double first,
                                                  double last, bool emulateCCW, ShapeDirection dir);
    static GeomEllipse* createGeomEllipse(double cx, double cy, double cz, double majorRadius, double minorRadius,
                                          ShapeDirection dir);
    static GeomArcOfEllipse* createGeomArcOfEllipse(double cx, double cy, double cz, double majorRadius,
                                                    double minorRadius, double first, double last, bool emulateCCW,
                                                    ShapeDirection dir);
    static GeomArcOfHyperbola* createArcOfGeomHyperbola(double cx, double cy, double cz, double majorRadius,
                                                        double minorRadius, double first, double last,
                                                        bool emulateCCW, ShapeDirection dir);
    static GeomArcOfParabola* createArcOfGeomParabola(double cx, double cy, double cz, double focal, double first,
                                                      double last, bool emulateCCW, ShapeDirection dir);
    static GeomBSplineCurve* createBSplineCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                                                const std::vector<double>& knots,
                                                const std::vector<int>& multiplicities, int degree, bool periodic,
                                                bool checkRational, ShapeDirection dir);
    /// Weights are used only when there is one per pole.
    static GeomBezierCurve* createBezierCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                                              ShapeDirection dir);
};

} // namespace qeloce
