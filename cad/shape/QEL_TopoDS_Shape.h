#pragma once

#include "cad/math/Matrix.h"
#include "cad/shape/QEL_MeshData.h"

#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>

#include <string>
#include <vector>

namespace qeloce
{

/// The handle through which scripts and the CAD layer hold one modelling
/// shape. B-rep backed wrappers hold the geometry; mesh-backed ones (made by
/// the STL readers) hold a null shape and the imported triangles. The
/// topology may be shared with other wrappers; the wrapper owns the rest.
class QEL_TopoDS_Shape
{
public:
    QEL_TopoDS_Shape(const TopoDS_Shape& shape, bool meshBacked);
    /// Copies the shape, both flags and the mesh data; the BRep text starts empty.
    QEL_TopoDS_Shape(const QEL_TopoDS_Shape& other);
    QEL_TopoDS_Shape& operator=(const QEL_TopoDS_Shape&) = delete;
    ~QEL_TopoDS_Shape();

    TopoDS_Shape& GetShape() { return shape; }
    /// The TopAbs_ShapeEnum code, -1 for a null shape.
    int ShapeType() const;
    bool IsNull() const { return shape.IsNull(); }

    // Transforms in place; a kernel failure leaves the shape unchanged.
    void Translate(double x, double y, double z);
    /// About world X, then Y, then Z, in degrees.
    void Rotate(double ax, double ay, double az);
    /// About the origin; any factor of (about) 0 makes the call do nothing.
    void Scale(double sx, double sy, double sz);
    /// Replaces the placement with the column-major matrix.
    void setMatrix(const Matrix& matrix);
    Matrix getMatrix() const;

    /// The shape as BRep text; valid until the next call or the wrapper's end.
    const char* WriteBRep();
    /// Bounds including the triangulation; raises when the shape has no geometry.
    void GetBndBox(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax, double& zmax) const;
    /// Meshes every face with the facade's deflection settings.
    bool Tessellate();
    /// The mesher's linear and angular (radians) deflections for a shape: the
    /// facade's factors applied to the size of its bounds.
    static void TessellationDeflections(const TopoDS_Shape& shape, double& linear, double& angular);
    int GetEdgeCount() const;
    bool CanExtrude() const;
    /// 1-based numbers of the sharp edges, optionally filtered by an axis or a face normal.
    std::vector<int> GetInvalidEdges(const double* axis, const double* normal) const;
    static bool IsEdgeParallelToAxis(const TopoDS_Shape& edge, const gp_Dir& direction);
    static bool IsFaceNormalToAxis(const TopoDS_Shape& face, const gp_Dir& direction);

    /// Set while a shape model owns the wrapper (a copy starts unowned).
    bool IsOwnedByModel() const { return ownedByModel; }
    void SetOwnedByModel(bool owned) { ownedByModel = owned; }

    bool IsTessellated() const { return tessellated; }
    bool IsMeshBacked() const { return meshBacked; }
    QEL_MeshData& GetMeshData() { return meshData; }

private:
    bool tessellated = false;
    bool meshBacked = false;
    bool ownedByModel = false;
    std::string brepText;
    TopoDS_Shape shape;
    QEL_MeshData meshData;
};

} // namespace qeloce
