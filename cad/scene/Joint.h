#pragma once

#include "cad/math/Matrix.h"
#include "cad/node/ShapeNode.h"

namespace qeloce
{

class MeshSkin;
class Vector4;

/// A skeleton joint: a shape node with an inverse bind pose that knows which
/// skins list it (the skins hold the references, the joint only their names).
class Joint : public ShapeNode
{
public:
    /// A skin that uses the joint; the joint owns the chain, not the skins.
    struct SkinReference
    {
        MeshSkin* skin = nullptr;
        SkinReference* next = nullptr;
    };

    static Joint* create(const char* id);

    int32_t getType() const override { return JOINT; }
    const char* getTypeName() const { return "Joint"; }
    /// The scene of the first skin whose model's node is in one, else the node's own.
    Scene* getScene() const override;
    void transformChanged() override;

    const Matrix& getInverseBindPose() const { return inverseBindPose; }
    void setInverseBindPose(const Matrix& matrix);
    /// Writes the first three rows of world x inverse bind pose x bind shape to
    /// rows[0..2]; skipped when only one skin uses the joint and nothing moved.
    void updateJointMatrix(const Matrix& bindShape, Vector4* rows);

    void addSkin(MeshSkin* skin);
    /// Unlists the first entry of the skin; nothing for a skin not listed.
    void removeSkin(MeshSkin* skin);
    const SkinReference& getSkinReferences() const { return skins; }

protected:
    explicit Joint(const char* id);
    ~Joint() override;
    Node* cloneSingleNode(NodeCloneContext& context) const override;

private:
    Matrix inverseBindPose;
    bool jointMatrixDirty = true;
    SkinReference skins;
};

} // namespace qeloce
