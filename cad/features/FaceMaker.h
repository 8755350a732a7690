#pragma once

#include <BRepBuilderAPI_MakeShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Wire.hxx>

#include <vector>

namespace qeloce
{

/// Turns closed coplanar wires into planar faces: a wire inside a face found
/// earlier becomes a hole of it, any other wire starts a new face, so nested
/// outlines alternate between outline, hole and island. Build() makes a
/// compound of the faces; OpenCASCADE failures inside it reach the caller.
class FaceMaker : public BRepBuilderAPI_MakeShape
{
public:
    FaceMaker() = default;
    ~FaceMaker() override = default;

    void AddWire(const TopoDS_Wire& wire);
    /// Edges become one-edge wires and wires are kept; a compound is accepted but
    /// not looked into; anything else is reported and ignored.
    void AddShape(const TopoDS_Shape& shape);
    /// Adds each direct child of the compound.
    void UseCompound(const TopoDS_Compound& compound);
    void Build(const Message_ProgressRange& range = Message_ProgressRange()) override;

private:
    void buildFaces();

    std::vector<TopoDS_Wire> wires;
    std::vector<TopoDS_Shape> faces;
};

} // namespace qeloce
