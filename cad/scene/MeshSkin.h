#pragma once

#include "cad/math/Matrix.h"
#include "cad/scene/Transform.h"

#include <memory>
#include <vector>

namespace qeloce
{

class Joint;
class Node;
class NodeCloneContext;
class ShapeModel;
class Vector4;

/// Binds a shape model to a skeleton: joint slots in joint-index order (one
/// reference held per joint), a bind shape and a matrix palette of three rows
/// per slot. Owned by the shape model it is given to.
class MeshSkin : public Transform::Listener
{
public:
    MeshSkin();
    ~MeshSkin() override;
    MeshSkin(const MeshSkin&) = delete;
    MeshSkin& operator=(const MeshSkin&) = delete;

    const Matrix& getBindShape() const { return bindShape; }
    void setBindShape(const double* matrix) { bindShape.set(matrix); }

    unsigned getJointCount() const { return static_cast<unsigned>(joints.size()); }
    /// The joint in the slot; null for an empty slot or an index past the count.
    Joint* getJoint(unsigned index) const;
    /// The joint of the first slot whose id equals the text; null when none does.
    Joint* getJoint(const char* id) const;
    /// The first slot holding the joint, or -1.
    int getJointIndex(const Joint* joint) const;
    /// Releases every joint and leaves count empty slots with an identity palette.
    void setJointCount(unsigned count);
    /// Replaces the slot's joint (null empties it); an index past the count changes nothing.
    void setJoint(Joint* joint, unsigned index);
    /// Releases every joint and leaves no slot; the palette stays.
    void clearJoints();

    /// The palette after every slot's joint wrote its rows; every slot must hold a joint.
    Vector4* getMatrixPalette() const;
    unsigned getMatrixPaletteSize() const { return 3 * getJointCount(); }

    ShapeModel* getModel() const { return model; }
    void setModel(ShapeModel* value) { model = value; }
    Joint* getRootJoint() const { return rootJoint; }
    /// Listens to the new root joint's parent and holds its top ancestor as the root node.
    void setRootJoint(Joint* joint);
    Node* getRootNode() const { return rootNode; }
    void setRootNode(Node* node);

    /// Cookie 1 (the root joint's parent moved) makes the model's node bounds stale.
    void transformChanged(Transform* transform, int64_t cookie) override;
    /// A copy bound to the cloned skeleton of the context (or a new clone of it).
    MeshSkin* clone(NodeCloneContext& context) const;

private:
    void releaseJoints();

    Matrix bindShape;
    std::vector<Joint*> joints;
    Joint* rootJoint = nullptr;
    Node* rootNode = nullptr;
    std::unique_ptr<Vector4[]> matrixPalette;
    ShapeModel* model = nullptr;
};

} // namespace qeloce
