/*
 * Combines two shapes with an OpenCASCADE boolean operation and keeps the outcome in resultShape.
 * PartBoolean::Execute() holds the shared steps, and the four subclasses differ only in the
 * operation their MakeOperation() constructs. A null input or an OpenCASCADE failure leaves
 * resultShape as it was.
 */
#include "cad/features/PartBoolean.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <Standard_Failure.hxx>

#include <cstdio>

namespace qeloce
{

PartBoolean::~PartBoolean() = default;

void PartBoolean::Execute()
{
    if (firstShape.IsNull() || secondShape.IsNull())
        return;
    try
    {
        // These two-shape constructors compute the operation themselves, so IsDone() can be asked
        // at once, and a failure raised during the computation lands in the catch below.
        std::unique_ptr<BRepAlgoAPI_BooleanOperation> operation = MakeOperation(firstShape, secondShape);
        if (operation->IsDone())
        {
            resultShape = operation->Shape();
            if (resultShape.IsNull())
                std::fputs("result shape is null", stdout);
        }
    }
    catch (const Standard_Failure&)
    {
        std::puts("boolean operation of the two shapes is error.");
    }
}

std::unique_ptr<BRepAlgoAPI_BooleanOperation> PartCommon::MakeOperation(const TopoDS_Shape& first,
                                                                        const TopoDS_Shape& second)
{
    return std::make_unique<BRepAlgoAPI_Common>(first, second);
}

std::unique_ptr<BRepAlgoAPI_BooleanOperation> PartCut::MakeOperation(const TopoDS_Shape& first,
                                                                     const TopoDS_Shape& second)
{
    // Operand order matters here: the second shape is removed from the first.
    return std::make_unique<BRepAlgoAPI_Cut>(first, second);
}

std::unique_ptr<BRepAlgoAPI_BooleanOperation> PartFuse::MakeOperation(const TopoDS_Shape& first,
                                                                      const TopoDS_Shape& second)
{
    return std::make_unique<BRepAlgoAPI_Fuse>(first, second);
}

std::unique_ptr<BRepAlgoAPI_BooleanOperation> PartSection::MakeOperation(const TopoDS_Shape& first,
                                                                         const TopoDS_Shape& second)
{
    // The last argument asks for the section to be computed in the constructor, as Execute()
    // expects.
    return std::make_unique<BRepAlgoAPI_Section>(first, second, true);
}

} // namespace qeloce
