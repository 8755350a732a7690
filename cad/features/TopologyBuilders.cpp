/*
 * Implements the static topology builders of PartFeature, which go from vertices to edges, faces,
 * shells and solids. They keep no state and return the new shape directly, without touching
 * resultShape. Face building first sorts loose edges into one connected chain, turning edges round
 * where needed, and then makes either a face on the wire or a filling surface. Some inputs give a
 * null shape while others raise an OpenCASCADE failure, so callers must expect both.
 */
#include "cad/features/PartFeature.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFill_Filling.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <ShapeUpgrade_ShellSewing.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>

#include <deque>
#include <list>

namespace qeloce
{
namespace
{

// An edge waiting to be chained, with its two end points in the order the explorer finds its
// vertices.
struct ChainCandidate
{
    gp_Pnt p1;
    gp_Pnt p2;
    TopoDS_Edge edge;
};

// Points count as equal up to a distance of 1e-7; comparing squares avoids the root.
bool coincide(const gp_Pnt& a, const gp_Pnt& b)
{
    return a.SquareDistance(b) <= 1e-7 * 1e-7;
}

/// The same points as the edge, traversed the other way, on a reversed copy of its curve.
TopoDS_Edge reversedEdge(const TopoDS_Edge& edge)
{
    // Reversing a curve also remaps its parameters, so the limits change places. On a line, where
    // u becomes -u, the range 2..5 turns into -5..-2.
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    const Handle(Geom_Curve) reversed = curve->Reversed();
    return BRepBuilderAPI_MakeEdge(reversed, curve->ReversedParameter(last), curve->ReversedParameter(first)).Edge();
}

/// Chains edges end to end, starting with the first; stops at a gap or once the loop closes.
std::deque<TopoDS_Edge> chainEdges(const std::vector<TopoDS_Shape>& shapes)
{
    // A list lets a linked edge be removed from the middle cheaply while the rest keep their
    // order.
    std::list<ChainCandidate> candidates;
    for (const TopoDS_Shape& shape : shapes)
    {
        gp_Pnt points[2];
        int found = 0;
        // A closed edge such as a full circle yields the same point twice, so it forms a finished
        // loop by itself.
        for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More() && found < 2; it.Next())
            points[found++] = BRep_Tool::Pnt(TopoDS::Vertex(it.Current()));
        candidates.push_back({points[0], points[1], TopoDS::Edge(shape)});
    }
    std::deque<TopoDS_Edge> chain;
    if (candidates.empty())
        return chain;
    chain.push_back(candidates.front().edge);
    gp_Pnt first = candidates.front().p1;
    gp_Pnt last = candidates.front().p2;
    candidates.pop_front();
    // first and last are the free ends of the chain, which can grow at both. Edges A-B, C-B and
    // C-A start as A to B; C-B is reversed and appended, moving last to C; then C-A fits as it is
    // and closes the loop at A.
    while (!candidates.empty() && !coincide(first, last))
    {
        auto it = candidates.begin();
        for (; it != candidates.end(); ++it)
        {
            if (coincide(it->p1, last))
            {
                chain.push_back(it->edge);
                last = it->p2;
            }
            else if (coincide(it->p2, first))
            {
                chain.push_front(it->edge);
                first = it->p1;
            }
            else if (coincide(it->p2, last))
            {
                chain.push_back(reversedEdge(it->edge));
                last = it->p1;
            }
            else if (coincide(it->p1, first))
            {
                chain.push_front(reversedEdge(it->edge));
                first = it->p2;
            }
            else
            {
                continue;
            }
            break;
        }
        // The result is stored before erase(), which invalidates the iterator.
        const bool linked = it != candidates.end();
        if (linked)
            candidates.erase(it);
        if (!linked)
            break;
    }
    return chain;
}

} // namespace

TopoDS_Shape PartFeature::MakeEdge(const TopoDS_Shape& first, const TopoDS_Shape& second)
{
    return BRepBuilderAPI_MakeEdge(TopoDS::Vertex(first), TopoDS::Vertex(second)).Edge();
}

TopoDS_Shape PartFeature::MakeFace(std::vector<TopoDS_Shape> edges, bool planar)
{
    const std::deque<TopoDS_Edge> chain = chainEdges(edges);
    if (planar)
    {
        // MakeWire needs each added edge to touch the wire so far, which the chain order provides.
        BRepBuilderAPI_MakeWire wire;
        for (const TopoDS_Edge& edge : chain)
            wire.Add(edge);
        // OpenCASCADE would make an invalid face on an open chain; it is a failure like any other here.
        if (!BRep_Tool::IsClosed(wire.Wire()))
            throw Standard_ConstructionError("the edges do not form a closed loop");
        return BRepBuilderAPI_MakeFace(wire.Wire(), false).Face();
    }
    BRepFill_Filling filling(3, 15, 2, false, 1e-5, 1e-4, 0.01, 0.1, 8, 9);
    // C0 asks the surface only to pass through the edge, with no tangency condition.
    for (const TopoDS_Edge& edge : chain)
        filling.Add(edge, GeomAbs_C0);
    if (chain.empty())
        return TopoDS_Shape();
    filling.Build();
    if (!filling.IsDone())
        return TopoDS_Shape();
    return filling.Face();
}

TopoDS_Shape PartFeature::MakeShell(std::vector<TopoDS_Shape> faces, bool, bool)
{
    TopoDS_Shell shell;
    BRep_Builder builder;
    builder.MakeShell(shell);
    for (const TopoDS_Shape& face : faces)
    {
        // Null faces are skipped, because the builder cannot add a null shape.
        if (!face.IsNull())
            builder.Add(shell, face);
    }
    // Geometry is checked along with topology; faces that merely lie side by side without sharing
    // edges go on to sewing, where tolerance 0 lets the tool derive one from the shape.
    if (BRepCheck_Analyzer(shell, true).IsValid())
        return shell;
    return ShapeUpgrade_ShellSewing().ApplySewing(shell, 0);
}

TopoDS_Shape PartFeature::MakeSolid(const TopoDS_Shape& shape)
{
    TopExp_Explorer compSolids(shape, TopAbs_COMPSOLID);
    if (compSolids.More())
    {
        // A single compound solid is merged into one solid. The explorer is moved on to see
        // whether a second exists, in which case the choice would be ambiguous and the result is
        // null.
        const TopoDS_CompSolid compSolid = TopoDS::CompSolid(compSolids.Current());
        compSolids.Next();
        if (compSolids.More())
            return TopoDS_Shape();
        return BRepBuilderAPI_MakeSolid(compSolid).Solid();
    }
    BRepBuilderAPI_MakeSolid solid;
    bool anyShell = false;
    for (TopExp_Explorer shells(shape, TopAbs_SHELL); shells.More(); shells.Next())
    {
        // All shells go into the same solid, so an outer shell and an inner one describe a body
        // with a cavity.
        solid.Add(TopoDS::Shell(shells.Current()));
        anyShell = true;
    }
    if (!anyShell)
        return TopoDS_Shape();
    TopoDS_Solid result = solid.Solid();
    // Turns a closed solid so that its material lies inside the finite volume; the return value is
    // ignored, so an open one is still returned.
    BRepLib::OrientClosedSolid(result);
    return result;
}

} // namespace qeloce
