#include "cad/scene/Joint.h"

#include "cad/math/Vectors.h"
#include "cad/scene/MeshSkin.h"

namespace qeloce
{

Joint* Joint::create(const char* id) { return new Joint(id); }

Joint::Joint(const char* id) : ShapeNode(id, Color4F(1, 0, 0, 1), false, ShapeNodeUnion) {}

Joint::~Joint()
{
    SkinReference* entry = skins.next;
    while (entry)
    {
        SkinReference* next = entry->next;
        delete entry;
        entry = next;
    }
}

Scene* Joint::getScene() const
{
    for (const SkinReference* entry = &skins; entry; entry = entry->next)
    {
        if (!entry->skin || !entry->skin->getModel())
            continue;
        if (const ShapeNode* node = entry->skin->getModel()->getNode())
        {
            if (Scene* scene = node->getScene())
                return scene;
        }
    }
    return Node::getScene();
}

void Joint::transformChanged()
{
    Node::transformChanged();
    jointMatrixDirty = true;
}

void Joint::setInverseBindPose(const Matrix& matrix)
{
    inverseBindPose = matrix;
    jointMatrixDirty = true;
}

void Joint::updateJointMatrix(const Matrix& bindShape, Vector4* rows)
{
    // A joint shared by skins recomputes each time: the flag cannot tell which
    // skin's rows are stale.
    if (!skins.next && !jointMatrixDirty)
        return;
    jointMatrixDirty = false;
    Matrix product;
    Matrix::multiply(getWorldMatrix(), inverseBindPose, &product);
    product.multiply(bindShape);
    for (int r = 0; r < 3; ++r)
        rows[r] = Vector4(product.m[r], product.m[4 + r], product.m[8 + r], product.m[12 + r]);
}

void Joint::addSkin(MeshSkin* skin)
{
    if (!skins.skin)
    {
        skins.skin = skin;
        return;
    }
    SkinReference* last = &skins;
    while (last->next)
        last = last->next;
    last->next = new SkinReference{skin, nullptr};
}

void Joint::removeSkin(MeshSkin* skin)
{
    if (skins.skin == skin)
    {
        SkinReference* second = skins.next;
        if (second)
        {
            skins.skin = second->skin;
            skins.next = second->next;
            delete second;
        }
        else
            skins.skin = nullptr;
        return;
    }
    for (SkinReference* entry = &skins; entry->next; entry = entry->next)
    {
        if (entry->next->skin == skin)
        {
            SkinReference* found = entry->next;
            entry->next = found->next;
            delete found;
            return;
        }
    }
}

Node* Joint::cloneSingleNode(NodeCloneContext& context) const
{
    Joint* copy = create(getId());
    context.registerClonedNode(this, copy);
    copy->inverseBindPose = inverseBindPose;
    cloneInto(copy, context);
    return copy;
}

} // namespace qeloce
