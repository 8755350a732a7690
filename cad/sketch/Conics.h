#pragma once

#include "cad/sketch/Geometry.h"

class Geom_Conic;
class Geom_Circle;
class Geom_Ellipse;
class Geom_Hyperbola;
class Geom_Parabola;

namespace qeloce
{

/// A whole circle, ellipse, hyperbola or parabola. Angles and parameters are
/// in radians, counter-clockwise about the conic's main direction.
class GeomConic : public GeomCurve
{
public:
    unsigned getMemSize() const override = 0;

    Vec3d getCenter() const;
    Vec3d getLocation() const { return getCenter(); }
    void setCenter(const Vec3d& center);
    void setLocation(const Vec3d& location) { setCenter(location); }
    /// Angle in (-pi, pi] from the X direction the kernel picks for the main direction.
    double getAngleXU() const;
    void setAngleXU(double angle);
    bool isReversed() const;

protected:
    Handle(Geom_Conic) conic() const;
};

class GeomCircle : public GeomConic
{
public:
    GeomCircle();
    explicit GeomCircle(const Handle(Geom_Circle)& circle);
    ~GeomCircle() override;
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 120; }
    Geometry* copy() const override;
    GeomBSplineCurve* toNurbs(double first, double last) const override;

    void setHandle(const Handle(Geom_Circle)& circle);
    double getRadius() const;
    /// A negative radius is ignored.
    void setRadius(double radius);

private:
    Handle(Geom_Circle) geomHandle;
};

class GeomEllipse : public GeomConic
{
public:
    GeomEllipse();
    explicit GeomEllipse(const Handle(Geom_Ellipse)& ellipse);
    ~GeomEllipse() override;
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 128; }
    Geometry* copy() const override;
    GeomBSplineCurve* toNurbs(double first, double last) const override;

    void setHandle(const Handle(Geom_Ellipse)& ellipse);
    double getMajorRadius() const;
    double getMinorRadius() const;
    void setMajorRadius(double radius);
    void setMinorRadius(double radius);
    Vec3d getMajorAxisDir() const;
    void setMajorAxisDir(Vec3d direction);

private:
    Handle(Geom_Ellipse) geomHandle;
};

class GeomHyperbola : public GeomConic
{
public:
    GeomHyperbola();
    explicit GeomHyperbola(const Handle(Geom_Hyperbola)& hyperbola);
    ~GeomHyperbola() override;
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 128; }
    Geometry* copy() const override;

    void setHandle(const Handle(Geom_Hyperbola)& hyperbola);
    double getMajorRadius() const;
    double getMinorRadius() const;
    void setMajorRadius(double radius);
    void setMinorRadius(double radius);

private:
    Handle(Geom_Hyperbola) geomHandle;
};

class GeomParabola : public GeomConic
{
public:
    GeomParabola();
    explicit GeomParabola(const Handle(Geom_Parabola)& parabola);
    ~GeomParabola() override;
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 120; }
    Geometry* copy() const override;

    void setHandle(const Handle(Geom_Parabola)& parabola);
    double getFocal() const;
    void setFocal(double focal);

private:
    Handle(Geom_Parabola) geomHandle;
};

/// A conic trimmed to an arc. With emulateCCW the range and end points read
/// and write as if the arc ran counter-clockwise about +Z.
class GeomArcOfConic : public GeomTrimmedCurve
{
public:
    const char* getTypeName() const override;
    unsigned getMemSize() const override = 0;
    Vec3d getStartPoint() const override { return getStartPoint(false); }
    Vec3d getEndPoint() const override { return getEndPoint(false); }
    void getRange(double& first, double& last) const override { getRange(first, last, false); }
    void setRange(double first, double last) override { setRange(first, last, false); }
    virtual void getRange(double& first, double& last, bool emulateCCW) const = 0;
    virtual void setRange(double first, double last, bool emulateCCW) = 0;

    Vec3d getStartPoint(bool emulateCCW) const;
    Vec3d getEndPoint(bool emulateCCW) const;
    Vec3d getCenter() const;
    Vec3d getLocation() const { return getCenter(); }
    void setCenter(const Vec3d& center);
    void setLocation(const Vec3d& location) { setCenter(location); }
    double getAngleXU() const;
    void setAngleXU(double angle);
    bool isReversed() const;
    Vec3d getXAxisDir() const;
    /// Ignores vectors shorter than 1e-7 and ones the kernel refuses.
    void setXAxisDir(const Vec3d& direction);

protected:
    Handle(Geom_Conic) conic() const;
    /// A new trimmed curve over a copy of the conic, from its first to its last parameter.
    void trimWhole(const Handle(Geom_Conic)& conic);
    /// Stores a copy of the trimmed curve when its basis is of the given kind, else raises message.
    void setTrimmed(const Handle(Geom_TrimmedCurve)& curve, const Handle(Standard_Type)& kind, const char* message);
    void trim(double first, double last);
    /// The ranges of hyperbola and parabola arcs: with emulateCCW a reversed
    /// arc gets its basis conic reversed in place, even by the query.
    void getRangeReversing(double& first, double& last, bool emulateCCW) const;
    void setRangeReversing(double first, double last, bool emulateCCW);
};

class GeomArcOfCircle : public GeomArcOfConic
{
public:
    GeomArcOfCircle();
    explicit GeomArcOfCircle(const Handle(Geom_Circle)& circle);
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 136; }
    Geometry* copy() const override;
    GeomBSplineCurve* toNurbs(double first, double last) const override;
    using GeomArcOfConic::getRange;
    using GeomArcOfConic::setRange;
    void getRange(double& first, double& last, bool emulateCCW) const override;
    void setRange(double first, double last, bool emulateCCW) override;

    void setHandle(const Handle(Geom_Circle)& circle);
    /// Raises "Basis curve is not a circle" for other bases.
    void setHandle(const Handle(Geom_TrimmedCurve)& curve);
    double getRadius() const;
    void setRadius(double radius);
};

class GeomArcOfEllipse : public GeomArcOfConic
{
public:
    GeomArcOfEllipse();
    explicit GeomArcOfEllipse(const Handle(Geom_Ellipse)& ellipse);
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 144; }
    Geometry* copy() const override;
    GeomBSplineCurve* toNurbs(double first, double last) const override;
    using GeomArcOfConic::getRange;
    using GeomArcOfConic::setRange;
    void getRange(double& first, double& last, bool emulateCCW) const override;
    void setRange(double first, double last, bool emulateCCW) override;

    void setHandle(const Handle(Geom_Ellipse)& ellipse);
    void setHandle(const Handle(Geom_TrimmedCurve)& curve);
    double getMajorRadius() const;
    double getMinorRadius() const;
    void setMajorRadius(double radius);
    void setMinorRadius(double radius);
    Vec3d getMajorAxisDir() const { return getXAxisDir(); }
    void setMajorAxisDir(Vec3d direction) { setXAxisDir(direction); }
};

class GeomArcOfHyperbola : public GeomArcOfConic
{
public:
    GeomArcOfHyperbola();
    explicit GeomArcOfHyperbola(const Handle(Geom_Hyperbola)& hyperbola);
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 144; }
    Geometry* copy() const override;
    GeomBSplineCurve* toNurbs(double first, double last) const override;
    using GeomArcOfConic::getRange;
    using GeomArcOfConic::setRange;
    /// With emulateCCW on a reversed arc this reverses the basis conic in place.
    void getRange(double& first, double& last, bool emulateCCW) const override;
    void setRange(double first, double last, bool emulateCCW) override;

    void setHandle(const Handle(Geom_Hyperbola)& hyperbola);
    void setHandle(const Handle(Geom_TrimmedCurve)& curve);
    double getMajorRadius() const;
    double getMinorRadius() const;
    void setMajorRadius(double radius);
    void setMinorRadius(double radius);
    Vec3d getMajorAxisDir() const { return getXAxisDir(); }
    void setMajorAxisDir(Vec3d direction) { setXAxisDir(direction); }
};

class GeomArcOfParabola : public GeomArcOfConic
{
public:
    GeomArcOfParabola();
    explicit GeomArcOfParabola(const Handle(Geom_Parabola)& parabola);
    const char* getTypeName() const override;
    const Handle(Standard_Transient)& handle() const override;
    unsigned getMemSize() const override { return 136; }
    Geometry* copy() const override;
    GeomBSplineCurve* toNurbs(double first, double last) const override;
    using GeomArcOfConic::getRange;
    using GeomArcOfConic::setRange;
    /// With emulateCCW on a reversed arc this reverses the basis conic in place.
    void getRange(double& first, double& last, bool emulateCCW) const override;
    void setRange(double first, double last, bool emulateCCW) override;

    void setHandle(const Handle(Geom_Parabola)& parabola);
    void setHandle(const Handle(Geom_TrimmedCurve)& curve);
    double getFocal() const;
    void setFocal(double focal);
    Vec3d getFocus() const;
};

} // namespace qeloce
