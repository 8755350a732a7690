#pragma once

#include "cad/math/SketchVector.h"

#include <Standard_Handle.hxx>
#include <TopoDS_Shape.hxx>

#include <utility>
#include <vector>

class Standard_Transient;
class Geom_CartesianPoint;
class Geom_Curve;
class Geom_TrimmedCurve;
class Geom_Line;
class Geom_BSplineCurve;
class Geom_BezierCurve;
class gp_Dir;
class gp_Pnt;
class gp_Vec;

namespace qeloce
{

using Vec3d = Base::Vector3<double>;
using PointPairs = std::vector<std::pair<Vec3d, Vec3d>>;

class GeomBSplineCurve;

/// One kernel geometry object of a sketch. Created with new by the geometry
/// builder or by copy; whoever holds the pointer owns it and deletes it
/// through the virtual destructor. Every object holds its own copy of the
/// kernel object, so changing one never shows in another.
class Geometry
{
public:
    virtual ~Geometry() = default;
    /// A text that lives for the whole run; one pointer per class.
    virtual const char* getTypeName() const = 0;
    /// A vertex for a point, an edge for a curve.
    virtual TopoDS_Shape toShape() const = 0;
    virtual const Handle(Standard_Transient)& handle() const = 0;
    virtual unsigned getMemSize() const { return 1; }
    virtual Geometry* copy() const = 0;
    Geometry* clone() const { return copy(); }

    bool flag = false;
};

class GeomPoint : public Geometry
{
public:
    GeomPoint();
    explicit GeomPoint(const Handle(Geom_CartesianPoint)& point);
    explicit GeomPoint(const Vec3d& point);
    ~GeomPoint() override;

    const char* getTypeName() const override;
    TopoDS_Shape toShape() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 40; }
    Geometry* copy() const override;

    void setHandle(const Handle(Geom_CartesianPoint)& point);
    Vec3d getPoint() const;
    void setPoint(const Vec3d& point);

private:
    Handle(Geom_CartesianPoint) geomHandle;
};

/// Operations shared by every curve; they work on handle() as a Geom_Curve.
class GeomCurve : public Geometry
{
public:
    TopoDS_Shape toShape() const override;
    virtual GeomBSplineCurve* toNurbs(double first, double last) const;
    GeomBSplineCurve* toBSpline(double first, double last) const;

    bool tangent(double u, gp_Dir& direction) const;
    bool tangent(double u, Vec3d& direction) const;
    Vec3d pointAtParameter(double u) const;
    Vec3d firstDerivativeAtParameter(double u) const;
    Vec3d secondDerivativeAtParameter(double u) const;
    /// False with n = (0, 0, 0) where the normal is undefined (a straight line).
    bool normalAt(double u, Vec3d& n) const;
    // These four give NaN when the kernel fails inside them.
    double curvatureAt(double u) const;
    double getFirstParameter() const;
    double getLastParameter() const;
    double length(double u1, double u2) const;
    void reverse();
    bool closestParameter(const Vec3d& point, double& u) const;
    bool closestParameterToBasisCurve(const Vec3d& point, double& u) const;
    bool intersect(const GeomCurve* other, PointPairs& points, double tolerance) const;
    /// Appends close end points and extremum pairs (first curve's point first);
    /// never clears the vector and returns whether it is non-empty.
    static bool intersect(const Handle(Geom_Curve)& c1, const Handle(Geom_Curve)& c2, PointPairs& points,
                          double tolerance);

protected:
    Handle(Geom_Curve) curve() const;
};

class GeomBoundedCurve : public GeomCurve
{
public:
    virtual Vec3d getStartPoint() const;
    virtual Vec3d getEndPoint() const;
};

class GeomTrimmedCurve : public GeomBoundedCurve
{
public:
    GeomTrimmedCurve();
    explicit GeomTrimmedCurve(const Handle(Geom_TrimmedCurve)& curve);
    ~GeomTrimmedCurve() override;

    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 0; }
    Geometry* copy() const override;
    virtual void getRange(double& first, double& last) const;
    /// A kernel refusal keeps the old range.
    virtual void setRange(double first, double last);

    void setHandle(const Handle(Geom_TrimmedCurve)& curve);
    bool intersectBasisCurves(const GeomTrimmedCurve* other, PointPairs& points, double tolerance) const;

protected:
    Handle(Geom_TrimmedCurve) geomHandle;
};

class GeomLineSegment : public GeomTrimmedCurve
{
public:
    /// From (0, 0, 0) to (0, 0, 1).
    GeomLineSegment();
    explicit GeomLineSegment(const Handle(Geom_Line)& line);

    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 104; }
    Geometry* copy() const override;
    Vec3d getStartPoint() const override;
    Vec3d getEndPoint() const override;

    void setHandle(const Handle(Geom_Line)& line);
    /// Raises Standard_Failure "Basis curve is not a line" for other bases.
    void setHandle(const Handle(Geom_TrimmedCurve)& curve);
    /// Keeps the held line object; equal points leave the segment as it was.
    void setPoints(const Vec3d& p1, const Vec3d& p2);
};

class GeomBSplineCurve : public GeomBoundedCurve
{
public:
    /// Degree 1 from (0, 0, 0) to (1, 0, 0).
    GeomBSplineCurve();
    explicit GeomBSplineCurve(const Handle(Geom_BSplineCurve)& curve);
    /// A kernel refusal (or a weight or multiplicity list shorter than the poles
    /// or knots) prints a line to standard output and leaves no curve; empty
    /// pole or knot lists raise the kernel's range error.
    GeomBSplineCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                     const std::vector<double>& knots, const std::vector<int>& multiplicities, int degree,
                     bool periodic, bool checkRational);
    ~GeomBSplineCurve() override;

    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 232; }
    Geometry* copy() const override;
    /// No edge (a null shape) when the curve is missing.
    TopoDS_Shape toShape() const override;

    bool hasCurve() const;
    void setHandle(const Handle(Geom_BSplineCurve)& curve);
    int countPoles() const;
    int countKnots() const;
    int getDegree() const;
    bool isPeriodic() const;
    std::vector<Vec3d> getPoles() const;
    std::vector<double> getWeights() const;
    std::vector<double> getKnots() const;
    std::vector<int> getMultiplicities() const;
    /// 0 when the kernel refuses the index.
    int getMultiplicity(int index) const;
    void setPole(int index, const Vec3d& point, double weight = -1.0);
    void setPoles(const std::vector<Vec3d>& poles, const std::vector<double>& weights);
    void setPoles(const std::vector<Vec3d>& poles);
    void setWeights(const std::vector<double>& weights);
    void setKnot(int index, double value, int multiplicity = -1);
    void setKnots(const std::vector<double>& knots);
    void setKnots(const std::vector<double>& knots, const std::vector<int>& multiplicities);
    bool join(const Handle(Geom_BSplineCurve)& other);
    void interpolate(const std::vector<gp_Pnt>& points, const std::vector<gp_Vec>& tangents);
    void getCardinalSplineTangents(const std::vector<gp_Pnt>& points, const std::vector<double>& tensions,
                                   std::vector<gp_Vec>& tangents) const;
    void getCardinalSplineTangents(const std::vector<gp_Pnt>& points, double tension,
                                   std::vector<gp_Vec>& tangents) const;
    void makeC1Continuous(double tolerance, double angularTolerance);
    void increaseDegree(double degree);
    void increaseMultiplicity(int index, int multiplicity);
    bool removeKnot(int index, int multiplicity, double tolerance);

private:
    Handle(Geom_BSplineCurve) geomHandle;
};

class GeomBezierCurve : public GeomBoundedCurve
{
public:
    /// From (0, 0, 0) to (0, 0, 1).
    GeomBezierCurve();
    explicit GeomBezierCurve(const Handle(Geom_BezierCurve)& curve);
    explicit GeomBezierCurve(const std::vector<Vec3d>& poles);
    /// Raises the kernel's construction error when the weights are fewer than the poles.
    GeomBezierCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights);
    ~GeomBezierCurve() override;

    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 88; }
    Geometry* copy() const override;

    void setHandle(const Handle(Geom_BezierCurve)& curve);
    std::vector<Vec3d> getPoles() const;
    std::vector<double> getWeights() const;

private:
    Handle(Geom_BezierCurve) geomHandle;
};

} // namespace qeloce
