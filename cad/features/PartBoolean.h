#pragma once

#include "cad/features/PartFeature.h"

#include <memory>

class BRepAlgoAPI_BooleanOperation;

namespace qeloce
{

/// Base of the boolean features: runs the operation its subclass creates on
/// the two operands and takes over its shape. A null operand leaves the result null.
class PartBoolean : public PartFeature
{
public:
    ~PartBoolean() override;
    void Execute();

    TopoDS_Shape firstShape;
    TopoDS_Shape secondShape;

protected:
    /// Creates the operation, which computes at once; the caller owns it.
    virtual std::unique_ptr<BRepAlgoAPI_BooleanOperation> MakeOperation(const TopoDS_Shape& first,
                                                                        const TopoDS_Shape& second) = 0;
};

/// The part common to both operands.
class PartCommon : public PartBoolean
{
protected:
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> MakeOperation(const TopoDS_Shape& first,
                                                                const TopoDS_Shape& second) override;
};

/// The first operand with the second removed.
class PartCut : public PartBoolean
{
protected:
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> MakeOperation(const TopoDS_Shape& first,
                                                                const TopoDS_Shape& second) override;
};

/// Both operands joined.
class PartFuse : public PartBoolean
{
protected:
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> MakeOperation(const TopoDS_Shape& first,
                                                                const TopoDS_Shape& second) override;
};

/// The curves and points where the operands meet.
class PartSection : public PartBoolean
{
protected:
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> MakeOperation(const TopoDS_Shape& first,
                                                                const TopoDS_Shape& second) override;
};

} // namespace qeloce
